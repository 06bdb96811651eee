// ESRI shapefile sets with shapelib: see gis_export.h.
#include "output/gis_export.h"

#include <fcntl.h>
#include <shapefil.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/types.h"

namespace orvex {

// Geographic coordinates in degrees on the WGS 84 ellipsoid; the unit factor is one degree in
// radians, pi / 180. Vertices are therefore written as plain longitude and latitude.
const char* const kWgs84PrjText =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

namespace {

namespace fs = std::filesystem;

// Both limits stay well inside a 32-bit int, the type shapelib uses for counts and to which the
// sizes are cast below.
constexpr std::size_t kMaxFeatures = 5'000'000;
constexpr std::size_t kMaxVertices = 40'000'000;
// Chosen to suit the number fields, 16 characters with 3 decimals: a value such as
// -99999999999.999 takes a sign, 11 digits, the point and 3 decimals, which is exactly 16.
constexpr double kMaxNumber = 1e11;
// Field widths are in bytes, so text with characters outside ASCII holds fewer characters than
// this.
constexpr int kNameWidth = 80;
constexpr int kTextWidth = 40;
constexpr std::size_t kMaxFileNameBytes = 200;  // leaves room for the temporary suffix
const char* const kExtensions[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};

// Text cut to at most `width` bytes without splitting a UTF-8 character.
std::string Fitted(const std::string& text, int width) {
    const auto limit = static_cast<std::size_t>(width);
    if (text.size() <= limit) return text;
    // text[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
    // lies inside a character and moves back. With width 2, "aé" is three bytes: the cut at 2
    // falls on the second byte of "é", moves to 1, and "a" is left.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return text.substr(0, cut);
}

// Brings a longitude into -180 up to but not including 180. fmod keeps the sign of its argument,
// hence the correction: -190 gives -10, then 350, then 170. 180 itself becomes -180.
double NormalizedLon(double lon_deg) {
    double lon = std::fmod(lon_deg + 180.0, 360.0);
    if (lon < 0) lon += 360.0;
    return lon - 180.0;
}

// One vertex: longitude, latitude, altitude (km).
struct Vertex {
    double x, y, z;
};

// Takes latitude, longitude, altitude and returns x as longitude and y as latitude, the order
// shapefiles use. `what` names the offending item in the message.
Vertex CheckedVertex(const std::array<double, 3>& lla, const std::string& what) {
    // Tested first because comparisons with NaN are false, so the range checks below would let it
    // through.
    if (!std::isfinite(lla[0]) || !std::isfinite(lla[1]) || !std::isfinite(lla[2]))
        throw InputError(what + ": a coordinate is not a number");
    if (std::abs(lla[0]) > 90)
        throw InputError(what + ": latitude " + std::to_string(lla[0]) + " is beyond ±90 degrees");
    if (std::abs(lla[2]) >= kMaxNumber) throw InputError(what + ": altitude beyond 1e11 km");
    return {NormalizedLon(lla[1]), lla[0], lla[2]};
}

// Polyline parts, split where a step of more than 180° in longitude crosses the antimeridian:
// the crossing is interpolated and written on both edges.
using Parts = std::vector<std::vector<Vertex>>;
// From longitude 170, latitude 0 to longitude -170, latitude 10 the step is -340. The end is
// unwrapped to 190, the edge is 180 and t is 10 / 20, so latitude 5 is written at 180 to end one
// part and at -180 to begin the next. A step of exactly 180 is not split.
Parts SplitAtAntimeridian(const std::vector<Vertex>& vertices) {
    Parts parts(1);
    for (const Vertex& v : vertices) {
        std::vector<Vertex>& part = parts.back();
        if (!part.empty()) {
            // A copy, since adding to the part below can move its storage.
            const Vertex last = part.back();
            const double step = v.x - last.x;
            if (std::abs(step) > 180) {
                const double unwrapped = step > 0 ? v.x - 360 : v.x + 360;
                const double edge = step > 0 ? -180.0 : 180.0;
                // The divisor is zero only for a step of 360, which normalised longitudes cannot
                // reach because 180 is excluded.
                const double t = (edge - last.x) / (unwrapped - last.x);
                const double lat = last.y + t * (v.y - last.y), alt = last.z + t * (v.z - last.z);
                part.push_back({edge, lat, alt});
                parts.push_back({{-edge, lat, alt}});
            }
        }
        // The last part is looked up again because a split has added a new one, and the earlier
        // reference may no longer be valid.
        parts.back().push_back(v);
    }
    // A single vertex makes no line. A track with one vertex or none thus ends with no parts and
    // is written as a null shape.
    std::erase_if(parts, [](const std::vector<Vertex>& part) { return part.size() < 2; });
    return parts;
}

// shapelib's messages are not printed: failures are reported by the return values checked
// here, with the reason in the error.
void QuietError(const char*) {}
// The defaults supply the file functions; only the error printer is replaced.
SAHooks QuietHooks() {
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.Error = QuietError;
    return hooks;
}

[[noreturn]] void CannotWrite(const std::string& base, const std::string& reason) {
    throw InputError(base + ": shapefile set cannot be written (" + reason + ")");
}

// The files of one set under temporary names, renamed into place by Commit(); anything not
// committed is removed.
class ShapeSet {
  public:
    ShapeSet(const std::string& base, int shape_type) : shape_type_(shape_type) {
        std::string target = base;
        // The ending is optional and its letter case ignored, so "out", "out.shp" and "out.SHP"
        // name the same set.
        if (target.size() >= 4) {
            std::string tail = target.substr(target.size() - 4);
            for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (tail == ".shp") target.resize(target.size() - 4);
        }
        const fs::path path(target);
        const std::string name = path.filename().string();
        // A path ending in a slash has an empty file name, and so has a bare ".shp" once its
        // ending is cut.
        if (name.empty() || name == "." || name == "..")
            throw InputError("'" + base + "': the shapefile set has no name");
        if (name.size() > kMaxFileNameBytes)
            throw InputError("'" + base + "': name longer than 200 bytes");
        const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        std::error_code error;
        // With an error code the test answers false instead of throwing a filesystem error, so a
        // folder that cannot be examined gives the message below.
        if (!fs::is_directory(folder, error))
            throw InputError(base + ": folder '" + folder.string() + "' does not exist");
        base_ = target;
        // A file cannot be renamed over a folder, so this is found out before anything is written.
        for (const char* extension : kExtensions)
            if (fs::is_directory(base_ + extension, error))
                CannotWrite(base_, base_ + extension + " is a folder");

        // A private folder beside the target (only its owner can enter it, so nobody can plant
        // a link at the names inside); the set's temporaries are "set" plus extensions in it.
        reserved_ = base_ + ".tmp-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place. Being beside the target keeps the
        // temporaries on its file system, which rename needs. If it fails, the name is cleared so
        // that no cleanup is tried on a folder that was not made.
        if (!::mkdtemp(reserved_.data())) {
            reserved_.clear();
            CannotWrite(base_, std::strerror(errno));
        }
        staged_ = reserved_ + "/set";
        SAHooks hooks = QuietHooks();
        shp_ = SHPCreateLL((staged_ + ".shp").c_str(), shape_type, &hooks);
        // The destructor does not run when a constructor throws, so Fail does the cleanup itself.
        // The error text is built before the cleanup can change errno.
        if (!shp_) Fail("cannot create the .shp file: " + std::string(std::strerror(errno)));
        // Given this code page name, shapelib also writes the .cpg file, which Commit expects to
        // find with the others.
        dbf_ = DBFCreateLL((staged_ + ".dbf").c_str(), "UTF-8", &hooks);
        if (!dbf_) Fail("cannot create the .dbf file: " + std::string(std::strerror(errno)));
    }
    ShapeSet(const ShapeSet&) = delete;
    ShapeSet& operator=(const ShapeSet&) = delete;
    // After a successful Commit there is nothing left to discard, so this matters when an
    // exception leaves a set half written.
    ~ShapeSet() { Discard(); }

    void AddTextField(const char* field, int width) { AddField(field, FTString, width, 0); }
    void AddNumberField(const char* field) { AddField(field, FTDouble, 16, 3); }

    // Writes one feature: its geometry (no parts: a null shape) and then its attributes.
    void AddShape(const Parts& parts) {
        // Starts a new feature: the Text and Number calls that follow write to record features_ -
        // 1, so the shape must be added before its attributes.
        if (++features_ > kMaxFeatures) Fail("more than 5,000,000 features");
        SHPObject* object = nullptr;
        if (parts.empty()) {
            // The null shape still takes a record, which keeps geometry and attributes matched by
            // number.
            object = SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
        } else {
            std::vector<int> starts;
            std::vector<double> x, y, z;
            for (const auto& part : parts) {
                // Each part is given by the index of its first vertex in the joined arrays: parts
                // of 3 and 2 vertices give starts 0 and 3.
                starts.push_back(static_cast<int>(x.size()));
                for (const Vertex& v : part) {
                    x.push_back(v.x);
                    y.push_back(v.y);
                    z.push_back(v.z);
                }
            }
            // Counted again after splitting, as every antimeridian crossing adds two vertices to
            // those the caller supplied.
            vertices_ += x.size();
            if (vertices_ > kMaxVertices) Fail("more than 40,000,000 vertices");
            object = SHPCreateObject(shape_type_, -1, static_cast<int>(starts.size()),
                                     starts.data(), nullptr, static_cast<int>(x.size()), x.data(),
                                     y.data(), z.data(), nullptr);
        }
        WriteObject(object);
    }
    void AddPoint(const Vertex& v) {
        if (++features_ > kMaxFeatures) Fail("more than 5,000,000 features");
        WriteObject(SHPCreateSimpleObject(shape_type_, 1, &v.x, &v.y, &v.z));
    }
    // `field` is the position in which the field was added, counted from 0.
    void Text(int field, const std::string& text, int width) {
        if (!DBFWriteStringAttribute(dbf_, static_cast<int>(features_) - 1, field,
                                     Fitted(text, width).c_str()))
            Fail("cannot write an attribute");
    }
    void Number(int field, double value) {
        if (!DBFWriteDoubleAttribute(dbf_, static_cast<int>(features_) - 1, field, value))
            Fail("cannot write an attribute");
    }

    // Closes the files, checks them by reading them back, and renames them into place.
    void Commit() {
        // Closing completes the files, so it has to come before they are read back. Each handle is
        // cleared at once so that a later Fail does not close it twice.
        SHPClose(shp_);
        shp_ = nullptr;
        DBFClose(dbf_);
        dbf_ = nullptr;
        {
            std::ofstream prj(staged_ + ".prj", std::ios::binary);
            prj << kWgs84PrjText;
            // Closed by hand so that a failure to write out the buffer shows in the test below;
            // the destructor would hide it.
            prj.close();
            if (!prj) Fail("cannot write the .prj file");
        }
        SAHooks hooks = QuietHooks();
        // Neither value can match a real set, so a file that does not open fails the same
        // comparison as one with wrong contents.
        int count = -1, type = -1;
        if (SHPHandle check = SHPOpenLL((staged_ + ".shp").c_str(), "rb", &hooks)) {
            SHPGetInfo(check, &count, &type, nullptr, nullptr);
            SHPClose(check);
        }
        if (count != static_cast<int>(features_) || type != shape_type_)
            Fail("the .shp file reads back wrong");
        // Reset so that the count of the .shp file cannot stand in for a .dbf file that does not
        // open.
        count = -1;
        if (DBFHandle check = DBFOpenLL((staged_ + ".dbf").c_str(), "rb", &hooks)) {
            count = DBFGetRecordCount(check);
            DBFClose(check);
        }
        if (count != static_cast<int>(features_)) Fail("the .dbf file reads back wrong");

        // All five files are flushed before the first rename, so a final name is not given to
        // contents still waiting to be written. A file that was never made is also caught here,
        // while the target is untouched.
        for (const char* extension : kExtensions) {
            const std::string file = staged_ + extension;
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) {
                // Saved first, because close may change errno.
                const std::string reason = std::strerror(errno);
                if (fd >= 0) ::close(fd);
                Fail("cannot flush " + std::string(extension) + " to the disk: " + reason);
            }
            ::close(fd);
        }
        std::vector<std::string> placed;
        for (const char* extension : kExtensions) {
            // Rename replaces a file of the same name, so an older set is overwritten one file at
            // a time.
            if (std::rename((staged_ + extension).c_str(), (base_ + extension).c_str()) != 0) {
                const std::string reason = std::strerror(errno);
                // Leave no mixture of the new set with an older one.
                for (const std::string& file : placed) ::unlink(file.c_str());
                Fail("cannot rename into place: " + reason);
            }
            placed.push_back(base_ + extension);
        }
        ::rmdir(reserved_.c_str());
        // An empty name marks the set as finished, and Discard then removes nothing.
        reserved_.clear();
    }

  private:
    void AddField(const char* field, DBFFieldType type, int width, int decimals) {
        if (DBFAddField(dbf_, field, type, width, decimals) < 0)
            Fail(std::string("cannot add field ") + field);
    }
    // Takes over the shape and frees it before looking at the result, so a failed write does not
    // leak it.
    void WriteObject(SHPObject* object) {
        if (!object) Fail("cannot make a shape");
        // The number -1 appends a new record.
        const int written = SHPWriteObject(shp_, -1, object);
        SHPDestroyObject(object);
        if (written < 0) Fail("cannot write a shape (file too large?)");
    }
    // Cleans up before throwing, which makes it usable from the constructor as well as from the
    // other methods.
    [[noreturn]] void Fail(const std::string& reason) {
        Discard();
        CannotWrite(base_, reason);
    }
    // Can be called repeatedly, as each handle and the folder name are cleared once dealt with.
    // Files are closed before they are unlinked, and unlinked before rmdir, which removes only an
    // empty folder. Names that were never created are simply skipped over.
    void Discard() {
        if (shp_) SHPClose(shp_);
        shp_ = nullptr;
        if (dbf_) DBFClose(dbf_);
        dbf_ = nullptr;
        if (reserved_.empty()) return;
        for (const char* extension : kExtensions) ::unlink((staged_ + extension).c_str());
        ::rmdir(reserved_.c_str());
        reserved_.clear();
    }

    int shape_type_;
    std::string base_, reserved_, staged_;
    SHPHandle shp_ = nullptr;
    DBFHandle dbf_ = nullptr;
    // Running totals for the set; features_ also gives the current attribute record and the count
    // Commit expects to read back.
    std::size_t features_ = 0, vertices_ = 0;
};

void CheckCount(std::size_t count, const std::string& base) {
    if (count > kMaxFeatures) throw InputError(base + ": more than 5,000,000 features");
}

}  // namespace

// All tracks are checked and split before the set is opened, so bad coordinates are reported
// without touching the disk. Shapes and tracks share an index.
void WriteTrackShapes(const std::string& base, const std::vector<GisTrack>& tracks) {
    CheckCount(tracks.size(), base);
    std::vector<Parts> shapes;
    std::size_t vertices = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string what = "track " + std::to_string(i + 1) + " '" + tracks[i].name + "'";
        // Added up before the vertices are converted, so an oversized request stops before its
        // copy is built.
        vertices += tracks[i].lla.size();
        if (vertices > kMaxVertices) throw InputError(base + ": more than 40,000,000 vertices");
        std::vector<Vertex> line;
        for (const auto& lla : tracks[i].lla) line.push_back(CheckedVertex(lla, what));
        shapes.push_back(SplitAtAntimeridian(line));
    }
    ShapeSet set(base, SHPT_ARCZ);
    set.AddTextField("NAME", kNameWidth);
    set.AddTextField("START", kTextWidth);
    set.AddTextField("STOP", kTextWidth);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // The field numbers below follow the order in which the fields were added above.
        set.AddShape(shapes[i]);
        set.Text(0, tracks[i].name, kNameWidth);
        set.Text(1, tracks[i].start_text, kTextWidth);
        set.Text(2, tracks[i].stop_text, kTextWidth);
    }
    set.Commit();
}

void WritePointShapes(const std::string& base, const std::vector<GisPoint>& points) {
    CheckCount(points.size(), base);
    std::vector<Vertex> vertices;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const GisPoint& p = points[i];
        // Latitude comes first here, as CheckedVertex expects, although the vertex it returns
        // starts with longitude.
        vertices.push_back(CheckedVertex({p.lat_deg, p.lon_deg, p.alt_km},
                                         "point " + std::to_string(i + 1) + " '" + p.name + "'"));
    }
    ShapeSet set(base, SHPT_POINTZ);
    set.AddTextField("NAME", kNameWidth);
    set.AddTextField("CLASS", kTextWidth);
    set.AddNumberField("ALT_KM");
    for (std::size_t i = 0; i < points.size(); ++i) {
        set.AddPoint(vertices[i]);
        set.Text(0, points[i].name, kNameWidth);
        set.Text(1, points[i].object_class, kTextWidth);
        // Uses the checked altitude, which is known to be finite and below the limit for number
        // fields.
        set.Number(2, vertices[i].z);
    }
    set.Commit();
}

void WriteSegmentShapes(const std::string& base, const std::vector<GisSegment>& segments) {
    CheckCount(segments.size(), base);
    std::vector<Parts> shapes;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const GisSegment& s = segments[i];
        const std::string what =
            "segment " + std::to_string(i + 1) + " '" + s.from + "' to '" + s.to + "'";
        // The duration goes into a number field, so it is held to the same limit as altitudes.
        if (!std::isfinite(s.duration_s) || std::abs(s.duration_s) >= kMaxNumber)
            throw InputError(what + ": duration is not a number below 1e11 s");
        // Two ends normally make one part; a segment across the antimeridian becomes two parts of
        // the same feature, so it still has a single attribute record.
        shapes.push_back(
            SplitAtAntimeridian({CheckedVertex(s.from_lla, what), CheckedVertex(s.to_lla, what)}));
    }
    ShapeSet set(base, SHPT_ARCZ);
    set.AddTextField("FROM", kNameWidth);
    set.AddTextField("TO", kNameWidth);
    set.AddTextField("START", kTextWidth);
    set.AddTextField("STOP", kTextWidth);
    set.AddNumberField("DURATION");
    for (std::size_t i = 0; i < segments.size(); ++i) {
        set.AddShape(shapes[i]);
        set.Text(0, segments[i].from, kNameWidth);
        set.Text(1, segments[i].to, kNameWidth);
        set.Text(2, segments[i].start_text, kTextWidth);
        set.Text(3, segments[i].stop_text, kTextWidth);
        set.Number(4, segments[i].duration_s);
    }
    set.Commit();
}

}  // namespace orvex
