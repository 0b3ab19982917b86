#pragma once

#include "saver/Hosted.h"

namespace qlx {

// Runs the saver hosted as choice says and returns the exit code.
int RunHosted(int& argc, char** argv, const HostedChoice& choice);

}  // namespace qlx
