#include "aspi/System.h"

namespace aspi {

std::shared_ptr<Backend> MakeSystemBackend() {
  return nullptr;
}

}  // namespace aspi
