#include "TovikPairing/TovikPairing.h"
