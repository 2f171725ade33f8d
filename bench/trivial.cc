// The yardstick of a whole run: the least a C++ program built the way Kelto
// is built does (start, write a line, end).
#include <iostream>

int main() {
  std::cout << "Kelto\n";
  return 0;
}
