#pragma once
// Shader programs of the 3-D view: compiled and linked on the current context.
namespace orvex::view3d {

// Throws InputError with the driver's log where a shader does not compile or link. The
// geometry shader is optional.
unsigned LinkProgram(const char* vertex, const char* fragment, const char* geometry = nullptr);

}  // namespace orvex::view3d
