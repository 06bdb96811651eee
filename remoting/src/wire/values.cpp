/*
 * Turns a single Variant into bytes and back. WriteValue and ReadValue are mirror images: each
 * switches on the kind byte and handles the payload with the same width and order, so a change to
 * one case needs the same change in the other. Tables go through WriteTable and ReadTable, and
 * object references through the caller's ObjectHandles. Failures are thrown midway, when part of
 * the value may already be written or consumed.
 */
#include "wire/values.h"

#include "wire/limits.h"

namespace remoting::wire {
namespace {

using automation::Variant;
using automation::VarType;

// ReadValue refuses kind bytes above this, so a VarType numbered higher than TextTable cannot be
// read until this constant moves.
constexpr uint8_t kLastKind = static_cast<uint8_t>(VarType::TextTable);
// A text cell is at least its four-byte length.
constexpr std::size_t kMinTextBytes = 4;

void WriteTable(ByteWriter& out, const automation::TextTable& table) {
    const std::size_t rows = table.Extent(0), columns = table.Extent(1);
    // Checked before the casts below, which would otherwise silently drop the high bits of an
    // extent.
    if (rows > UINT32_MAX || columns > UINT32_MAX) throw WireError("text table is too large");
    out.U32(static_cast<uint32_t>(rows));
    out.U32(static_cast<uint32_t>(columns));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j)
            out.Text(table.At(i, j), kMaxTextBytes, "table cell");
    }
}

// Expects the layout WriteTable produces: both extents, then the cells row by row.
automation::TextTable ReadTable(ByteReader& in) {
    const uint32_t rows = in.U32("table rows");
    const uint32_t columns = in.U32("table columns");
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the check
    // below.
    const uint64_t cells = uint64_t{rows} * columns;
    // Bounds the cell count by the bytes present before the table is built. A 3 x 4 table needs at
    // least 48 bytes; with 47 left, 47 / 4 gives 11, and 12 cells are refused.
    if (cells > in.Remaining() / kMinTextBytes) {
        throw WireError("text table of " + std::to_string(rows) + " x " + std::to_string(columns) +
                        " cells is more than the remaining " + std::to_string(in.Remaining()) +
                        " bytes can hold");
    }
    automation::TextTable table(rows, columns);
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t j = 0; j < columns; ++j)
            table.At(i, j) = in.Text(kMaxTextBytes, "table cell");
    }
    return table;
}

}  // namespace

// The kind byte goes out first, so when HandleOf or a size check throws, the writer is left with
// an incomplete value.
void WriteValue(ByteWriter& out, const Variant& value, ObjectHandles& handles) {
    out.U8(static_cast<uint8_t>(value.Type()));
    switch (value.Type()) {
        case VarType::Empty:
        case VarType::Null:
        case VarType::Missing:
            return;
        case VarType::Int16:
            return out.I16(*value.Get<int16_t>());
        case VarType::Int32:
            return out.I32(*value.Get<int32_t>());
        case VarType::Single:
            return out.F32(*value.Get<float>());
        case VarType::Double:
            return out.F64(*value.Get<double>());
        case VarType::Bool:
            // The stored 16 bits travel unchanged rather than as 0 or 1, so ReadValue restores the
            // exact pattern.
            return out.I16(value.Get<automation::BoolValue>()->bits);
        case VarType::Date:
            return out.F64(value.Get<automation::Date>()->serial);
        case VarType::Text:
            return out.Text(*value.Get<std::string>(), kMaxTextBytes, "text value");
        case VarType::Object:
            return out.U64(handles.HandleOf(*value.Get<automation::ObjectRef>()));
        case VarType::TextTable:
            return WriteTable(out, value.ToTextTable());
    }
    throw WireError("value of unknown kind");
}

Variant ReadValue(ByteReader& in, ObjectHandles& handles) {
    const uint8_t kind = in.U8("value kind");
    if (kind > kLastKind) throw WireError("unknown value kind " + std::to_string(kind));
    switch (static_cast<VarType>(kind)) {
        case VarType::Empty:
            return Variant();
        case VarType::Null:
            return Variant::Null();
        case VarType::Missing:
            return Variant::Missing();
        case VarType::Int16:
            return Variant(in.I16("16-bit integer"));
        case VarType::Int32:
            return Variant(in.I32("32-bit integer"));
        case VarType::Single:
            return Variant(in.F32("single"));
        case VarType::Double:
            return Variant(in.F64("double"));
        case VarType::Bool:
            return Variant(automation::BoolValue{in.I16("Boolean")});
        case VarType::Date:
            return Variant(automation::Date{in.F64("date")});
        case VarType::Text:
            return Variant(in.Text(kMaxTextBytes, "text value"));
        case VarType::Object:
            return Variant(handles.ObjectOf(in.U64("object handle")));
        case VarType::TextTable:
            return Variant(ReadTable(in));
    }
    // Reached by a number within the range that matches no case.
    throw WireError("unknown value kind " + std::to_string(kind));
}

}  // namespace remoting::wire
