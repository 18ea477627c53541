#include "avatar/registry/role_info.h"
