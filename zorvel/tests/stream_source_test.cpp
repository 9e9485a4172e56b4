#include "zorvel/stream_source.h"
