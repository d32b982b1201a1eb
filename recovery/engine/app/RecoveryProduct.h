#pragma once
#include "update/UpdateProduct.h"

// The recovery program: version 13.0.0.0, configuration GlobalApp::strPlistPath.
const UpdateProduct& RecoveryProduct();
