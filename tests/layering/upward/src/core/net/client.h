#pragma once

#include "features/auth/data/session.h"
