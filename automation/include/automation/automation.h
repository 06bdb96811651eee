#pragma once
// The automation runtime: variants and conversions, objects called by member name,
// collections, creation by name, events, errors and who is calling.
#include "automation/caller.h"
#include "automation/collection.h"
#include "automation/convert.h"
#include "automation/error.h"
#include "automation/events.h"
#include "automation/object.h"
#include "automation/registry.h"
#include "automation/replacing_file.h"
#include "automation/services.h"
#include "automation/types.h"
#include "automation/variant.h"
