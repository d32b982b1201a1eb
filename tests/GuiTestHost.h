#pragma once

// The window tests' main installs the host program of the parts under test
// before the first test; each window test program defines it once.
void InstallTestHost();
