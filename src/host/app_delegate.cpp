#include "app_delegate.h"
