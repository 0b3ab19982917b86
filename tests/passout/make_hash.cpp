// Prints the stored form of the password read from standard input (one
// line), so a test can write a settings file the saver will accept. The
// password comes on stdin rather than the command line, where every user of
// the machine could read it.

#include <iostream>
#include <string>

#include "settings/Password.h"

int main() {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::cerr << "usage: make_hash < password\n";
        return 2;
    }
    std::cout << qlx::HashPassword(password) << '\n';
    return 0;
}
