// The kernel's TCMU structures (linux/target_core_user.h from the kernel's uapi headers). The
// header is C: its inline helpers turn an integer into an enum, which C++ accepts only with
// -fpermissive (g++; see CMakeLists.txt), so only the files that include this one get it. The
// header defines struct iovec itself (through linux/uio.h): do not include <sys/uio.h> beside it.
#pragma once

#include <linux/target_core_user.h>
