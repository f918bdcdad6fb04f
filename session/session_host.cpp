#include "session/session_host.h"
