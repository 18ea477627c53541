#include "animation/zk_animator.h"
