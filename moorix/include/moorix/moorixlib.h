#pragma once
// The docking controller library: the controller, its file writers and the waypoints.
#include "moorix/articulate_file.h"
#include "moorix/moorix.h"
#include "moorix/trace_file.h"
#include "moorix/waypoint.h"
