#pragma once

#include "features/chat/store.h"
