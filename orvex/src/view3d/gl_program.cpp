/*
 * Turns shader sources into a linked program on the current context, handing its name to the
 * caller, who owns it. Compile makes one shader, LinkProgram joins them, and both leave it to
 * Check to turn a failed status into an exception carrying the driver's log. No GL object is left
 * behind when a shader fails to compile or the program fails to link.
 */
#include "view3d/gl_program.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>
#include <string>
#include <vector>

#include "base/types.h"

namespace orvex::view3d {
namespace {

// Throws with the driver's log where `object` (a shader or a program) failed, deleting it.
void Check(GLuint object, GLenum status, void (*get)(GLuint, GLenum, GLint*),
           void (*log_of)(GLuint, GLsizei, GLsizei*, GLchar*), void (*destroy)(GLuint),
           const char* what) {
    // Starts as failure, so a query that writes nothing is not taken for success.
    GLint ok = 0;
    get(object, status, &ok);
    if (ok) return;
    std::array<char, 1024> log{};
    // The log is cut to 1023 characters and a terminator. It has to be fetched before destroy,
    // which takes the log away with the object.
    log_of(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
    destroy(object);
    throw InputError(std::string("the 3-D view's ") + what + log.data());
}

unsigned Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    Check(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader,
          "shader does not compile: ");
    return shader;
}

}  // namespace

unsigned LinkProgram(const char* vertex, const char* fragment, const char* geometry) {
    std::vector<GLuint> shaders;
    try {
        shaders.push_back(Compile(GL_VERTEX_SHADER, vertex));
        shaders.push_back(Compile(GL_FRAGMENT_SHADER, fragment));
        if (geometry != nullptr) shaders.push_back(Compile(GL_GEOMETRY_SHADER, geometry));
    } catch (...) {
        // Holds only the shaders compiled before the failing one, which Check has already deleted.
        for (const GLuint s : shaders) glDeleteShader(s);
        throw;
    }
    const GLuint program = glCreateProgram();
    for (const GLuint s : shaders) glAttachShader(program, s);
    glLinkProgram(program);
    // An attached shader is only marked here and goes when the program does. Doing this before
    // Check means a failed link leaves no shaders behind.
    for (const GLuint s : shaders) glDeleteShader(s);
    Check(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram,
          "shaders do not link: ");
    return program;
}

}  // namespace orvex::view3d
