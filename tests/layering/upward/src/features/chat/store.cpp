#include "core/net/client.h"
#include "app/start_up.h"
