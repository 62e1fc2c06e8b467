#include "SongFile.h"
