#include "app/WindowHooks.h"

void ArrangeWindowHooks(TForm1& /*form*/) {}
