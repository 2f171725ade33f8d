// man_to_text: renders a manual page written in the man macros as plain
// text with CR LF line ends, the form a sysop reads beside a DOS BBS
// (KELTO.DOC is made from the project's manual pages this way at every
// build, so the two never drift).
//
//   man_to_text PAGE.1... OUTPUT
//
// Several pages follow one another in the output, each beginning on a line
// of its own after an empty line and a rule.
// It knows the part of the man macros that the project's pages use: .TH,
// .SH, .SS, .PP/.LP/.P, .TP, .IP, .RS/.RE, .nf/.fi, .EX/.EE, .br, .sp, the
// font macros (.B, .I, .BR, .IR, .RB, .RI, .BI, .IB, .SM, .SB) and comments;
// the escapes \f?, \-, \e, \\, \&, \~, "\ ", \(em, \(en, \(bu, \(aq, \(dq,
// \(lq, \(rq, \(co and \(Fc (written as code page 437, as a DOS reader
// shows it). Any other request or escape stops it with
// the line number, so a page that the text would show wrongly never passes
// unnoticed. Text is filled and wrapped at 78 columns; body text is indented
// 7 columns, as man shows it. The output is written under a temporary name
// and renamed when complete.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kWidth = 78;
constexpr size_t kBodyIndent = 7;
constexpr size_t kSubIndent = 3;
constexpr size_t kTagIndent = 7;
constexpr char kNoBreakSpace = '\x01';  // kept apart from blanks until output

struct Failure {
  size_t line;
  std::string what;
};

class Renderer {
 public:
  // Renders one source line; false with `failure_` set on an unknown request.
  bool line(const std::string& text, size_t number);
  // The rendered page, CR LF line ends.
  std::string finish();
  const Failure& failure() const { return failure_; }

 private:
  bool request(const std::string& name, const std::vector<std::string>& args);
  bool text(const std::string& raw, std::string& out);
  bool fontLine(const std::vector<std::string>& args, bool alternate);
  void addWords(const std::string& text);
  void placeTag();     // puts a waiting tag before the body or on its own line
  void emitPending();  // writes the filled line
  void flush();        // ends the filled line, if any
  void blankLine();    // one empty line, never two in a row
  void emit(const std::string& line);
  size_t indent() const { return base_ + extra_; }

  std::vector<std::string> out_;
  std::string pending_;   // the filled line being built, without indent
  std::string tag_;       // a .TP/.IP tag waiting for its body
  std::string lead_;      // the tag and blanks that start the line
  bool tagNext_ = false;  // the next text line is a .TP tag
  bool fill_ = true;
  size_t base_ = 0;               // indent of the section's body
  size_t extra_ = 0;              // .RS and the body indent of .TP/.IP
  std::vector<size_t> relative_;  // .RS stack
  size_t hangAt_ = 0;             // indent of the pending tag
  Failure failure_{};
  size_t number_ = 0;
  size_t headingAt_ = 0;  // output lines up to the last heading
};

std::vector<std::string> splitArgs(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    std::string arg;
    if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') arg += text[i++];
      ++i;
    } else {
      while (i < text.size() && text[i] != ' ') {
        // An escaped blank belongs to the word.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ' ') {
          arg += "\\ ";
          i += 2;
          continue;
        }
        arg += text[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

bool Renderer::text(const std::string& raw, std::string& out) {
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= raw.size()) {
      failure_ = {number_, "a backslash at the end of the line"};
      return false;
    }
    const char e = raw[++i];
    switch (e) {
      case 'f':
        if (i + 1 >= raw.size()) {
          failure_ = {number_, "\\f without a font"};
          return false;
        }
        ++i;  // fonts do not show in plain text
        break;
      case '-': out += '-'; break;
      case 'e':
      case '\\': out += '\\'; break;
      case '&': break;
      case '~':
      case ' ': out += kNoBreakSpace; break;
      case '(': {
        if (i + 2 >= raw.size()) {
          failure_ = {number_, "\\( without a name"};
          return false;
        }
        const std::string name = raw.substr(i + 1, 2);
        i += 2;
        if (name == "em")
          out += "--";
        else if (name == "en")
          out += "-";
        else if (name == "bu")
          out += "*";
        else if (name == "aq")
          out += "'";
        else if (name == "dq")
          out += "\"";
        else if (name == "lq" || name == "rq")
          out += "\"";
        else if (name == "co")
          out += "(c)";
        else if (name == "Fc")
          out += "\xAF";  // the right guillemet of code page 437
        else {
          failure_ = {number_, "unknown character \\(" + name};
          return false;
        }
        break;
      }
      default: failure_ = {number_, std::string("unknown escape \\") + e}; return false;
    }
  }
  return true;
}

void Renderer::emit(const std::string& line) {
  std::string shown = line;
  for (char& c : shown) {
    if (c == kNoBreakSpace) c = ' ';
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  out_.push_back(shown);
}

void Renderer::placeTag() {
  if (tag_.empty()) return;
  // A hanging tag: the body starts on the tag's line when the tag leaves a
  // blank before the body's indent, else on the next line.
  if (hangAt_ + tag_.size() + 1 <= indent()) {
    lead_ = std::string(hangAt_, ' ') + tag_ + std::string(indent() - hangAt_ - tag_.size(), ' ');
  } else {
    // A tag too long for its own line is wrapped at its blanks, as man
    // wraps it, each part at the tag's indent.
    std::istringstream in(tag_);
    std::string word;
    std::string line;
    while (in >> word) {
      if (!line.empty() && hangAt_ + line.size() + 1 + word.size() > kWidth) {
        emit(std::string(hangAt_, ' ') + line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    emit(std::string(hangAt_, ' ') + line);
  }
  tag_.clear();
}

void Renderer::emitPending() {
  emit((lead_.empty() ? std::string(indent(), ' ') : lead_) + pending_);
  pending_.clear();
  lead_.clear();
}

void Renderer::flush() {
  placeTag();
  if (!pending_.empty() || !lead_.empty()) emitPending();
}

void Renderer::blankLine() {
  flush();
  // No empty line right below a heading, nor two in a row.
  if (!out_.empty() && !out_.back().empty() && out_.size() != headingAt_) out_.emplace_back();
}

void Renderer::addWords(const std::string& words) {
  placeTag();
  if (!fill_) {
    pending_ = words;
    emitPending();
    return;
  }
  std::istringstream in(words);
  std::string word;
  while (in >> word) {
    // Two blanks after a sentence, as nroff does.
    const char last = pending_.empty() ? ' ' : pending_.back();
    const std::string blank = last == '.' || last == '?' || last == '!' ? "  " : " ";
    if (!pending_.empty() && indent() + pending_.size() + blank.size() + word.size() > kWidth) {
      emitPending();
    }
    if (!pending_.empty()) pending_ += blank;
    pending_ += word;
  }
}

bool Renderer::fontLine(const std::vector<std::string>& args, bool alternate) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string piece;
    if (!text(args[i], piece)) return false;
    if (!alternate && i > 0) joined += ' ';
    joined += piece;
  }
  if (tagNext_) {
    tag_ = joined;
    tagNext_ = false;
    return true;
  }
  addWords(joined);
  return true;
}

bool Renderer::request(const std::string& name, const std::vector<std::string>& args) {
  if (name == "\\\"" || name.empty()) return true;  // comment or a lone dot
  if (name == "TH") {
    if (args.size() < 2) {
      failure_ = {number_, ".TH needs a name and a section"};
      return false;
    }
    const std::string title = args[0] + "(" + args[1] + ")";
    const std::string middle = args.size() >= 5 ? args[4] : "";
    std::string head = title;
    const size_t room = kWidth > 2 * title.size() ? kWidth - 2 * title.size() : 0;
    const size_t left = room > middle.size() ? (room - middle.size()) / 2 : 0;
    head += std::string(left, ' ') + middle;
    head += std::string(
        kWidth - title.size() > head.size() ? kWidth - title.size() - head.size() : 1, ' ');
    head += title;
    emit(head);
    out_.emplace_back();
    return true;
  }
  if (name == "SH" || name == "SS") {
    blankLine();
    extra_ = 0;
    relative_.clear();
    std::string heading;
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) joined += (i ? " " : "") + args[i];
    if (!text(joined, heading)) return false;
    base_ = 0;
    emit(std::string(name == "SS" ? kSubIndent : 0, ' ') + heading);
    headingAt_ = out_.size();
    base_ = kBodyIndent;
    fill_ = true;
    return true;
  }
  if (name == "PP" || name == "LP" || name == "P") {
    blankLine();
    extra_ = relative_.empty() ? 0 : relative_.back();
    return true;
  }
  if (name == "TP" || name == "IP") {
    blankLine();
    const size_t outer = relative_.empty() ? 0 : relative_.back();
    hangAt_ = base_ + outer;
    extra_ = outer + kTagIndent;
    if (name == "TP") {
      tagNext_ = true;
    } else if (!args.empty()) {
      if (!text(args[0], tag_)) return false;
    }
    return true;
  }
  if (name == "RS") {
    flush();
    const size_t outer = relative_.empty() ? 0 : relative_.back();
    relative_.push_back(outer + kTagIndent);
    extra_ = relative_.back();
    return true;
  }
  if (name == "RE") {
    flush();
    if (!relative_.empty()) relative_.pop_back();
    extra_ = relative_.empty() ? 0 : relative_.back();
    return true;
  }
  if (name == "nf" || name == "EX") {
    flush();
    fill_ = false;
    return true;
  }
  if (name == "fi" || name == "EE") {
    fill_ = true;
    return true;
  }
  if (name == "br") {
    flush();
    return true;
  }
  if (name == "sp") {
    flush();
    out_.emplace_back();
    return true;
  }
  if (name == "B" || name == "I" || name == "SM" || name == "SB") return fontLine(args, false);
  if (name == "BR" || name == "IR" || name == "RB" || name == "RI" || name == "BI" ||
      name == "IB") {
    return fontLine(args, true);
  }
  failure_ = {number_, "unknown request ." + name};
  return false;
}

bool Renderer::line(const std::string& raw, size_t number) {
  number_ = number;
  if (raw.rfind(".\\\"", 0) == 0 || raw.rfind("'\\\"", 0) == 0) return true;
  if (!raw.empty() && raw[0] == '.') {
    const std::string rest = raw.substr(1);
    const size_t space = rest.find(' ');
    const std::string name = rest.substr(0, space);
    const std::string args = space == std::string::npos ? "" : rest.substr(space + 1);
    return request(name, splitArgs(args));
  }
  std::string shown;
  if (!text(raw, shown)) return false;
  if (tagNext_) {
    tag_ = shown;
    tagNext_ = false;
    return true;
  }
  if (fill_ && shown.empty()) {
    blankLine();
    return true;
  }
  if (fill_ && !shown.empty() && shown[0] == ' ') flush();  // a leading blank breaks
  addWords(shown);
  return true;
}

std::string Renderer::finish() {
  flush();
  while (!out_.empty() && out_.back().empty()) out_.pop_back();
  std::string page;
  for (const std::string& line : out_) page += line + "\r\n";
  return page;
}

// Renders one page; false, with the message written, when it cannot.
bool renderPage(const char* path, std::string& page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "man_to_text: cannot read " << path << "\n";
    return false;
  }
  Renderer renderer;
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!renderer.line(line, number)) {
      std::cerr << path << ":" << renderer.failure().line << ": " << renderer.failure().what
                << "\n";
      return false;
    }
  }
  page = renderer.finish();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: man_to_text PAGE... OUTPUT\n";
    return 2;
  }
  const char* output = argv[argc - 1];
  std::string text;
  for (int i = 1; i < argc - 1; ++i) {
    std::string page;
    if (!renderPage(argv[i], page)) return 1;
    if (i > 1) text += "\r\n" + std::string(kWidth, '=') + "\r\n\r\n";
    text += page;
  }
  const std::string& page = text;
  const std::string work = std::string(output) + ".tmp";
  {
    std::ofstream out(work, std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    if (!out) {
      std::cerr << "man_to_text: cannot write " << work << "\n";
      std::remove(work.c_str());
      return 1;
    }
  }
  if (std::rename(work.c_str(), output) != 0) {
    std::cerr << "man_to_text: cannot rename " << work << " to " << output << "\n";
    std::remove(work.c_str());
    return 1;
  }
  return 0;
}
