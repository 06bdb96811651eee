#include "telvane/access.h"

#include <charconv>
#include <iterator>

#include "command_text.h"
#include "functions.h"
#include "reply_text.h"
#include "telvane/connect.h"

namespace telvane {

using automation::Collection;
using automation::Variant;

namespace {

// How the application names an object inside its access replies.
constexpr std::string_view kApplicationPath = "/Application/Orvex";

// Ends in a blank so that callers append their options directly: "Access A B " plus "TimePeriod
// Scenario".
std::string AccessCommand(const std::string& FromObjPath, const std::string& ToObjPath) {
    return "Access " + FromObjPath + " " + ToObjPath + " ";
}

}  // namespace

// The collection is made outside the guarded body, so lines added before a failure stay in the
// result. Success leaves serr as passed; a caller must clear it beforehand to tell the two apart.
AccessOps::CollectionRef AccessOps::ReplyLinesReversed(const std::string& command,
                                                       std::string& serr) {
    auto result = std::make_shared<Collection>();
    CatchInto(serr, [&] {
        const Reply reply = Send(command);
        const int64_t count = reply.Count();
        if (count > 0) result->Reserve(static_cast<std::size_t>(count));
        std::string scratch;
        // Three lines are read as 2, 1, 0, and an empty reply skips the loop. Each line is added
        // before the next read, which ends the life of the view.
        for (int64_t k = count - 1; k >= 0; --k) result->AddText(reply.Line(k, scratch));
    });
    return result;
}

// Interval n gives items 2n-1 and 2n, so the first has the keys "a1" and "a2". With as_text the
// times stay texts, otherwise they become dates.
AccessOps::CollectionRef AccessOps::Intervals(const std::string& command,
                                              const std::string& FromObjPath,
                                              const std::string& ToObjPath, bool time_period,
                                              bool as_text, std::string& serr) {
    auto result = std::make_shared<Collection>();
    CatchInto(serr, [&] {
        const std::string line = Send(command).Line(0);
        const std::string without_to =
            text::RemoveAll(text::TrimBlanks(line), std::string(kApplicationPath) + ToObjPath);
        const std::string without_paths =
            text::RemoveAll(without_to, std::string(kApplicationPath) + FromObjPath);
        // From here on the views point into without_paths, which has to outlive the loop.
        std::string_view rest = text::TrimBlanks(without_paths);
        // Leaves only the guarded body: the result is empty and serr untouched, so having no
        // access is not a failure.
        if (time_period && rest == "NoAccesses") return;

        // The interval count, then two time texts an interval.
        const std::size_t blank = rest.find(' ');
        // No blank: the count would be cut with a negative length.
        if (blank == std::string_view::npos) {
            throw automation::Error(automation::ErrorCode::InvalidProcedureCall);
        }
        const int64_t intervals = automation::TextToInt32(rest.substr(0, blank));
        rest = text::TrimBlanks(rest.substr(blank + 1));
        if (time_period) rest = text::TrimTrailingWhite(rest);

        // Each time text takes at least one character of the reply.
        if (intervals > 0) {
            // Capped by the text left: a count of 1000000 before 44 characters reserves 44 places.
            result->Reserve(std::min(2 * static_cast<std::size_t>(intervals), rest.size()));
        }
        Connect& self = Self();
        char key[24] = {'a'};  // "a" and the item number
        for (int64_t i = 1; i <= 2 * intervals; ++i) {
            // A reply with fewer time texts than its count fails rather than listing empty
            // times (and a wild count cannot make the list grow past the reply).
            if (rest.empty()) throw automation::Error(automation::ErrorCode::SubscriptOutOfRange);
            // A time text runs to the second character after its first ".".
            const std::size_t dot = rest.find('.');
            // In "1 Jun 2003 12:00:00.00" the dot is at index 19, so 22 characters are taken.
            // Without a dot it is 2, or 1 if no more is left; never 0, so rest shrinks on each
            // pass.
            const std::size_t length =
                std::min(rest.size(), (dot == std::string_view::npos ? 0 : dot + 1) + 2);
            const std::string_view item = rest.substr(0, length);
            const std::string_view numbered(
                key, static_cast<std::size_t>(std::to_chars(key + 1, std::end(key), i).ptr - key));
            if (as_text) {
                result->AddText(item, numbered);
            } else if (const auto plain = functions::TryPlainUTCGText(item)) {
                result->Add(Variant(*plain), numbered);  // the common form, read in place
            } else {
                // A text that is no date does not stop the loop: the zero date is added and serr
                // receives the description, so a full collection can come with a non-empty serr.
                result->Add(Variant(self.ConvertUTCGtoDate(std::string(item), serr)), numbered);
            }
            rest = text::TrimBlanks(rest.substr(length));
        }
    });
    return result;
}

AccessOps::CollectionRef AccessOps::Access(const std::string& FromObjPath,
                                           const std::string& ToObjPath, bool LineGfxState,
                                           bool AnimGfxState, bool StaticGfxState,
                                           std::string& serr) {
    return ReplyLinesReversed(
        AccessCommand(FromObjPath, ToObjPath) + command::OnOffWord(LineGfxState) + " " +
            command::OnOffWord(AnimGfxState) + " " + command::OnOffWord(StaticGfxState),
        serr);
}

AccessOps::CollectionRef AccessOps::AccessScenario(const std::string& FromObjPath,
                                                   const std::string& ToObjPath,
                                                   std::string& serr) {
    return Intervals(AccessCommand(FromObjPath, ToObjPath) + "TimePeriod Scenario", FromObjPath,
                     ToObjPath, false, true, serr);
}

AccessOps::CollectionRef AccessOps::AccessTimePeriod(const std::string& FromObjPath,
                                                     const std::string& ToObjPath,
                                                     const std::string& FromTime,
                                                     const std::string& totime, bool StringFormat,
                                                     std::string& serr) {
    return Intervals(
        AccessCommand(FromObjPath, ToObjPath) + "TimePeriod " + FromTime + " " + totime,
        FromObjPath, ToObjPath, true, StringFormat, serr);
}

AccessOps::CollectionRef AccessOps::AllAccesses(bool EliminateDupes, std::string& serr) {
    return ReplyLinesReversed(EliminateDupes ? "AllAccess / ElimDups" : "AllAccess /", serr);
}

void AccessOps::AddMembers(automation::MemberTable<Connect>& table) {
    // The number given with each member equals its parameter count, serr included; change both
    // together.
    table.Method("Access", &AccessOps::Access, 6)
        .Method("AccessScenario", &AccessOps::AccessScenario, 3)
        .Method("AccessTimePeriod", &AccessOps::AccessTimePeriod, 6)
        .Method("AllAccesses", &AccessOps::AllAccesses, 2);
}

}  // namespace telvane
