#pragma once

#include "features/feed/post.h"
