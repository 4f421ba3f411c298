// Symbol visibility of the devices library: everything is compiled hidden and
// only what the public headers declare is exported, so that every component of
// a process shares the one copy of the device registry inside libvelmo_devices.
#pragma once

#define VELMO_DEVICES_API __attribute__((visibility("default")))
