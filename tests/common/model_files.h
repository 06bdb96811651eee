/*
 * Builds the file in memory, so a test can write it out or hand it over without a fixture on disk.
 * The JSON text is padded, the binary block is packed as 36 bytes of positions and 12 of indices,
 * and the header and chunk lengths are taken from the finished strings.
 */
#pragma once
// Small glTF 2.0 models for tests: one triangle in a binary .glb file.
#include <cstdint>
#include <cstring>
#include <string>

namespace test_models {

inline void AppendWord(std::string& out, std::uint32_t word) {
    char bytes[4];
    std::memcpy(bytes, &word, 4);
    out.append(bytes, 4);
}

// A .glb file's bytes: the triangle (0,0,0) (1,0,0) (0,1,0), one node of the default scene.
inline std::string TriangleGlb() {
    std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
        R"("min":[0,0,0],"max":[1,1,0]},{"bufferView":1,"componentType":5125,"count":3,)"
        R"("type":"SCALAR"}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
        R"({"buffer":0,"byteOffset":36,"byteLength":12}],"buffers":[{"byteLength":48}]})";
    while (json.size() % 4 != 0) json += ' ';
    std::string bin;
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    bin.append(reinterpret_cast<const char*>(positions), sizeof positions);
    for (std::uint32_t index : {0u, 1u, 2u}) AppendWord(bin, index);
    std::string glb = "glTF";
    AppendWord(glb, 2);
    // The total counts the 12-byte header and 8 bytes in front of each chunk.
    AppendWord(glb, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    AppendWord(glb, static_cast<std::uint32_t>(json.size()));
    glb += "JSON";
    glb += json;
    AppendWord(glb, static_cast<std::uint32_t>(bin.size()));
    // The explicit length keeps the closing zero byte, which a plain C string append would drop.
    glb.append("BIN\0", 4);
    glb += bin;
    return glb;
}

}  // namespace test_models
