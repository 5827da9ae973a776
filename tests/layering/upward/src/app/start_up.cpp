#include "features/chat/store.h"
