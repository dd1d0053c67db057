#pragma once
// The platform tests' scratch directory is the one every suite shares.
#include "support/temp_dir.h"
