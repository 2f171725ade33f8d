#include "shared/buffered_file.h"

namespace kelto {

BufferedFile::BufferedFile(Files& files, uint16_t bufferSize) : file_(files), bufferSize_(bufferSize) {}
BufferedFile::~BufferedFile() {}
bool BufferedFile::openFile(std::string_view, uint8_t) { return false; }
bool BufferedFile::closeFile() { return false; }
bool BufferedFile::readBytes(void*, uint16_t, uint16_t& got) { got = 0; return false; }
bool BufferedFile::writeBytes(const void*, uint16_t) { return false; }
bool BufferedFile::seekTo(int32_t) { return false; }
bool BufferedFile::flushBuffer() { return false; }
bool BufferedFile::fillBuffer() { return false; }
int32_t BufferedFile::querySize() { return -1; }
int32_t BufferedFile::tell() { return position_; }

}  // namespace kelto
