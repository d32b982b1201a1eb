#pragma once

// The optical drives seen by one device load. Each load replaces the previous
// context; the optical scanners fill it in.
struct OpticalDriveContext
{
};
