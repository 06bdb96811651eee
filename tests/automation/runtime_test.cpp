/*
 * Exercises the automation runtime from the caller's side: calls by member name, collections, the
 * class registry, events, errors and the conversions of Variant. Widget supplies most of the
 * callees. A late-bound call finds a member through the table that Members returns, converts the
 * arguments to the parameter types, and afterwards writes reference arguments back to the caller's
 * variables. Failures surface as Error with a number and a description. The class registry and the
 * message box handler outlive a single test, so the tests that change them undo it.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "automation/automation.h"

namespace automation {
namespace {

// A small class exercising the kinds of members the deliverables declare.
class Widget : public Object, public EventSource {
  public:
    // Both references are results as well as inputs. An empty name sets only serr and returns
    // false; success leaves serr untouched, which the tests use to tell a written argument from an
    // unwritten one.
    bool Rename(std::string& name, std::string& serr, const std::string& suffix) {
        if (name.empty()) {
            serr = "empty";
            return false;
        }
        name += suffix;
        return true;
    }
    double Scale(double& value, int16_t factor) {
        value *= factor;
        return value;
    }
    // The parameters are Variants, so the exchange can change the type a caller's variable has to
    // take back.
    void Swap(Variant& a, Variant& b) { std::swap(a, b); }
    std::string Label() const { return label_; }
    void SetLabel(const std::string& label) { label_ = label; }
    void Fire() { RaiseEvent("Fired"); }
    void Fail() { throw Error(ErrorCode::DivisionByZero); }

    std::string_view ClassName() const override { return "Widget"; }
    // The table is built on first use and shared by all Widgets. The 2 after Rename is the number
    // of arguments a caller must give: the suffix may be left out, the name and serr may not.
    // Default makes Label the member reached by an empty name.
    const MemberTableBase* Members() const override {
        static const auto table = MemberTable<Widget>()
                                      .Method("Rename", &Widget::Rename, 2)
                                      .Method("Scale", &Widget::Scale)
                                      .Method("Swap", &Widget::Swap)
                                      .Property("Label", &Widget::Label, &Widget::SetLabel)
                                      .Method("Fire", &Widget::Fire)
                                      .Method("Fail", &Widget::Fail)
                                      .Default("Label");
        return &table;
    }

  private:
    std::string label_ = "w";
};

TEST(LateBound, ReferenceArgumentsAreWrittenBack) {
    ObjectRef w = std::make_shared<Widget>();
    Variant name("ab"), serr("");
    EXPECT_EQ(CallMethod(w, "rename", name, serr, "cd"), Variant(true));
    EXPECT_EQ(name, Variant("abcd"));
    EXPECT_EQ(serr, Variant(""));

    Variant empty("");
    // The suffix is left out and the name is empty, so the callee takes its failing branch and its
    // text comes back through serr.
    EXPECT_EQ(CallMethod(w, "RENAME", empty, serr), Variant(false));
    EXPECT_EQ(serr, Variant("empty"));

    Variant value(2.5);
    // The text "3" is converted to the int16_t factor: 2.5 * 3 = 7.5, both returned and written
    // back.
    EXPECT_EQ(CallMethod(w, "Scale", value, "3"), Variant(7.5));
    EXPECT_EQ(value, Variant(7.5));

    Variant a(1.0), b("x");
    // Each variable takes over the other's type along with its value: a turns from a number into
    // text, b the reverse.
    CallMethod(w, "Swap", a, b);
    EXPECT_EQ(a, Variant("x"));
    EXPECT_EQ(b, Variant(1.0));
}

TEST(LateBound, VariablesOfEveryConvertibleTypeReceiveWhatTheCalleeWrote) {
    ObjectRef w = std::make_shared<Widget>();
    std::string name = "ab", serr = "kept";
    EXPECT_EQ(CallMethod(w, "Rename", name, serr, "cd"), Variant(true));
    EXPECT_EQ(name, "abcd");
    // Rename does not assign serr when it succeeds, so the write-back must hand the old text
    // through unchanged.
    EXPECT_EQ(serr, "kept");
    std::string empty;
    CallMethod(w, "Rename", empty, serr);
    EXPECT_EQ(serr, "empty");

    double value = 2.5;
    CallMethod(w, "Scale", value, int16_t{4});
    EXPECT_EQ(value, 10.0);
    // a written value that does not convert to the variable's type
    Variant text("x");
    int32_t number = 7;
    // The swap itself succeeds; the failure comes afterwards, when "x" has to go back into an
    // int32_t.
    EXPECT_THROW(CallMethod(w, "Swap", number, text), Error);
    // constants and read-only views are inputs only
    const std::string fixed = "ab";
    const char* view = "cd";
    CallMethod(w, "Rename", std::string(fixed), serr, view);
    EXPECT_EQ(fixed, "ab");
}

TEST(LateBound, VariablesReceiveWhatTheCalleeWroteBeforeItFailed) {
    // A member that writes its reference argument, then fails.
    class Failing : public Object {
      public:
        Variant Invoke(std::string_view, CallKind, std::span<Variant> args) override {
            args[0] = Variant("written");
            throw Error(ErrorCode::Overflow);
        }
    };
    ObjectRef f = std::make_shared<Failing>();
    std::string serr;
    double number = 1;
    EXPECT_THROW(CallMethod(f, "Anything", serr), Error);
    // Write-back happens on the failing path too, so a caller can read an error text from a member
    // that threw.
    EXPECT_EQ(serr, "written");
    // "written" cannot become a double. That must not replace the call's failure with a
    // half-changed variable: an Error still arrives and number stays 1.0.
    EXPECT_THROW(CallMethod(f, "Anything", number), Error);
    EXPECT_EQ(number, 1.0) << "what does not convert leaves the variable as it was";
}

TEST(LateBound, OmittedOptionalArgumentsTakeTheEmptyValue) {
    ObjectRef w = std::make_shared<Widget>();
    Variant name("ab"), serr;
    EXPECT_EQ(CallMethod(w, "Rename", name, serr), Variant(true));
    EXPECT_EQ(name, Variant("ab"));
    // An explicit Missing counts as an omitted argument: the suffix becomes empty text, and that
    // empty text is not written back over the Missing marker.
    Variant missing = Variant::Missing();
    EXPECT_EQ(CallMethod(w, "Rename", name, serr, missing), Variant(true));
    EXPECT_TRUE(missing.IsMissing());
}

TEST(LateBound, PropertiesAndDefaultMember) {
    ObjectRef w = std::make_shared<Widget>();
    PutProperty(w, "label", "hello");
    EXPECT_EQ(GetProperty(w, "Label"), Variant("hello"));
    // An empty member name selects the default member, here Label. Converting an object Variant to
    // text reads the same member.
    EXPECT_EQ(GetProperty(w, ""), Variant("hello"));
    EXPECT_EQ(Variant(w).ToText(), "hello");
}

TEST(LateBound, FailuresArriveAsAutomationErrors) {
    ObjectRef w = std::make_shared<Widget>();
    struct Case {
        std::function<void()> call;
        ErrorCode code;
        std::string description;
    };
    Variant name("a");
    // The lambdas capture by reference and run only in the loop below, so w and name must outlive
    // the list. Rename with one argument falls short of its two required ones, Scale with three
    // exceeds its two parameters, and the text "a" cannot become the double that Scale takes. Fire
    // is a method, so assigning to it as a property is refused.
    const std::vector<Case> cases = {
        {[&] { CallMethod(w, "NoSuchMember"); }, ErrorCode::MemberNotSupported,
         "Object doesn't support this property or method"},
        {[&] { CallMethod(w, "Fail"); }, ErrorCode::DivisionByZero, "Division by zero"},
        {[&] { CallMethod(w, "Rename", name); }, ErrorCode::ArgumentNotOptional,
         "Argument not optional"},
        {[&] { CallMethod(w, "Scale", name, 1, 2); }, ErrorCode::WrongNumberOfArguments,
         "Wrong number of arguments or invalid property assignment"},
        {[&] { CallMethod(w, "Scale", name, 1); }, ErrorCode::TypeMismatch, "Type mismatch"},
        {[&] { CallMethod(ObjectRef(), "Fire"); }, ErrorCode::ObjectNotSet,
         "Object variable or With block variable not set"},
        {[&] { PutProperty(w, "Fire", 1); }, ErrorCode::MemberNotSupported,
         "Object doesn't support this property or method"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no failure for " << c.description;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), static_cast<int32_t>(c.code));
            EXPECT_EQ(e.Description(), c.description);
        }
    }
}

TEST(LateBound, MemberNamesKeepTheirDeclaredSpelling) {
    Widget w;
    std::vector<std::string> expected{"Rename", "Scale", "Swap", "Label", "Fire", "Fail"};
    // Lookup ignores case, but the listing gives the names as registered, in the order of
    // registration.
    EXPECT_EQ(w.Members()->Names(), expected);
}

// Folding eight characters at a time gives what folding one at a time gives, for every
// character value and at every offset.
TEST(FoldCase, FoldsEveryCharacterAsTheSingleCharacterRuleDoes) {
    // Three rounds give 768 characters, enough for many whole blocks of eight plus a remainder.
    std::string all;
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    }
    // Offsets 0 to 8 shift each character through all positions of a block and vary the remainder:
    // offset 1 leaves 767 characters, which is 95 blocks and 7 over.
    for (std::size_t offset = 0; offset < 9; ++offset) {
        const std::string_view text = std::string_view(all).substr(offset);
        std::string expected(text);
        for (char& c : expected) c = FoldChar(c);
        EXPECT_EQ(FoldCase(text), expected) << offset;
    }
}

TEST(Collection, PositionsKeysAndEnumeration) {
    Collection c;
    // A key may be a string view or a text Variant, or be left out; the second item can be reached
    // by position alone.
    c.Add(Variant(1.5), std::string_view("Alt"));
    c.Add(Variant("plain"));
    c.Add(Variant(3.0), Variant("Lat"));
    EXPECT_EQ(c.Count(), 3);
    // Positions start at 1. A numeric Variant is taken as a position and a text Variant as a key,
    // and keys ignore case.
    EXPECT_EQ(c.Item(std::size_t{1}), Variant(1.5));
    EXPECT_EQ(c.Item("alt"), Variant(1.5));
    EXPECT_EQ(c.Item(Variant("LAT")), Variant(3.0));
    EXPECT_EQ(c.Item(Variant(int16_t{2})), Variant("plain"));
    std::vector<Variant> walked(c.begin(), c.end());
    EXPECT_EQ(walked, (std::vector<Variant>{Variant(1.5), Variant("plain"), Variant(3.0)}));

    // "ALT" equals the key "Alt" once case is ignored. The refused Add must leave the count at 3.
    EXPECT_THROW(c.Add(Variant(0.0), std::string_view("ALT")), Error);
    EXPECT_EQ(c.Count(), 3);
    // Gives the number of the Error raised, or 0 when the call succeeds, so an unexpected success
    // also fails the comparison.
    auto code = [&](auto&& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.Number();
        }
        return 0;
    };
    // An unknown key gives 5, a position outside 1 to 3 gives 9, and a key already in use gives
    // 457.
    EXPECT_EQ(code([&] { c.Item("Lon"); }), 5);
    EXPECT_EQ(code([&] { c.Item(Variant(4)); }), 9);
    EXPECT_EQ(code([&] { c.Item(Variant(0)); }), 9);
    EXPECT_EQ(code([&] { c.Add(Variant(1), std::string_view("lat")); }), 457);

    c.Remove(Variant("alt"));
    EXPECT_EQ(c.Count(), 2);
    // Removing the first item moves "Lat" from position 3 to 2; its key must still find the same
    // value.
    EXPECT_EQ(c.Item("Lat"), Variant(3.0));
    EXPECT_FALSE(c.Contains("Alt"));
}

TEST(Collection, LateBoundMembers) {
    auto c = std::make_shared<Collection>();
    ObjectRef o = c;
    CallMethod(o, "Add", 7, "Seven");
    EXPECT_EQ(GetProperty(o, "Count"), Variant(1));
    // An empty name with an argument goes to the default member, which looks the item up by key.
    EXPECT_EQ(GetProperty(o, "", "seven"), Variant(7));
    EXPECT_EQ(CallMethod(o, "Item", 1), Variant(7));
}

TEST(Registry, CreatesRegisteredClassesAndExplainsMissingOnes) {
    RegisterClass("TestLib.Widget", [] { return std::make_shared<Widget>(); });
    ObjectRef w = CreateObject("testlib.WIDGET");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ClassName(), "Widget");
    // Removing the class keeps it from later tests and lets its name serve below as one that is no
    // longer registered.
    EXPECT_TRUE(UnregisterClass("TestLib.Widget"));

    for (std::string name : {"NoSuchLibrary.Thing", "NoDot", "TestLib.Widget"}) {
        try {
            CreateObject(name);
            ADD_FAILURE() << name;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), 429);
            EXPECT_NE(e.Description().find("Can't create object"), std::string::npos);
        }
    }
}

// A thread ended by pthread_exit unwinds through catch (...) blocks: the handlers that describe
// or drop the exception let it go on (swallowing it would abort the process).
TEST(Errors, TheUnwindingOfAnEndingThreadPassesHandlersThatDropExceptions) {
    std::atomic<int> past_handler{0};
    std::atomic<int> ended{0};
    auto run = [&](auto handle) {
        std::thread([&] {
            struct Ended {
                // The guard sits outside the try block, so it counts the thread's end however the
                // block is left. Only past_handler tells whether the handler returned and
                // swallowed the exit.
                std::atomic<int>& count;
                ~Ended() { ++count; }
            } guard{ended};
            try {
                pthread_exit(nullptr);
            } catch (...) {
                handle();
            }
            ++past_handler;
        }).join();
    };
    // The describing function must itself let the exit go on, since its caller does nothing more
    // with the exception.
    run([] { (void)DescribeCurrentException(); });
    run([] { RethrowThreadExit(); });
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(past_handler, 0);
    // Other exceptions are described and dropped as before.
    try {
        throw Error(ErrorCode::Overflow);
    } catch (...) {
        // For an ordinary exception this returns, so the description after it is still reached.
        RethrowThreadExit();
        EXPECT_EQ(DescribeCurrentException(), "Overflow");
    }
}

TEST(Events, CppAndLateBoundSinks) {
    auto w = std::make_shared<Widget>();
    std::vector<std::string> heard;
    auto cookie =
        w->Advise([&](std::string_view event, std::span<Variant>) { heard.emplace_back(event); });

    // A late-bound sink handles the events it has a method for and skips the others.
    class Sink : public Object {
      public:
        int fired = 0;
        void Fired() { ++fired; }
        const MemberTableBase* Members() const override {
            // The table says "fired" while the event is "Fired": events are matched to methods
            // without regard to case.
            static const auto table = MemberTable<Sink>().Method("fired", &Sink::Fired);
            return &table;
        }
    };
    auto sink = std::make_shared<Sink>();
    w->Advise(sink);
    ObjectRef ow = w;
    CallMethod(ow, "Fire");
    EXPECT_EQ(heard, std::vector<std::string>{"Fired"});
    EXPECT_EQ(sink->fired, 1);

    // The cookie withdraws only the sink it was given for: the second Fire leaves heard at one
    // entry and takes the object sink to 2.
    w->Unadvise(cookie);
    CallMethod(ow, "Fire");
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(sink->fired, 2);
}

TEST(Services, MessageBoxHandlerAndCurrentDirectory) {
    std::vector<std::string> shown;
    auto previous = SetMessageBoxHandler([&](std::string_view text, std::string_view title) {
        shown.push_back(std::string(title) + ":" + std::string(text));
    });
    MessageBox("Bad pointing", "Telvane");
    // The handler refers to the local list shown, so it must not stay installed after the test;
    // the setter returned the earlier handler for this purpose.
    SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, std::vector<std::string>{"Telvane:Bad pointing"});
    EXPECT_FALSE(CurrentDirectory().empty());
}

// Only a bool makes a Boolean, and only when asked for.
static_assert(std::is_constructible_v<Variant, bool>);
// The constructor is explicit, so a bool passed where a Variant is expected does not compile
// unless the Variant is spelled out.
static_assert(!std::is_convertible_v<bool, Variant>);
// C++ converts any pointer to bool implicitly, so without this ban a stray pointer would quietly
// become True.
static_assert(!std::is_constructible_v<Variant, int*>);
static_assert(!std::is_constructible_v<Variant, const Object*>);

TEST(Variant, BooleansHoldAnySixteenBitValueAndTestNonZero) {
    struct Case {
        int16_t bits;
        bool truth;
    };
    for (const Case c : {Case{-1, true}, Case{1, true}, Case{0x7FFF, true},
                         Case{int16_t{-32768}, true}, Case{0, false}}) {
        SCOPED_TRACE(c.bits);
        const Variant v(BoolValue{c.bits});
        EXPECT_EQ(v.Type(), VarType::Bool);
        EXPECT_EQ(v.ToBool(), c.truth);
        EXPECT_EQ(v.ToText(), c.truth ? "True" : "False");
        // Numeric conversions give the stored bits, not a normalised truth value: 0x7FFF reads as
        // 32767 and also as "True".
        EXPECT_EQ(v.ToInt16(), c.bits);
        EXPECT_EQ(v.ToDouble(), c.bits);
        // Two Booleans compare by truth, so one holding 1 equals one made from true, which holds
        // -1.
        EXPECT_EQ(v, Variant(c.truth));
    }
    EXPECT_EQ(Variant(true).Get<BoolValue>()->bits, kTrue);
    EXPECT_EQ(Variant(false).Get<BoolValue>()->bits, kFalse);
    EXPECT_NE(Variant(true), Variant(int16_t{-1})) << "a Boolean is not an Integer";
}

TEST(Error, GivesItsCode) {
    EXPECT_EQ(Error(ErrorCode::TypeMismatch).Code(), ErrorCode::TypeMismatch);
    EXPECT_EQ(Error(ErrorCode::Overflow, "too big").Code(), ErrorCode::Overflow);
    // A plain number given to the constructor comes back unchanged as the code.
    EXPECT_EQ(static_cast<int32_t>(Error(1004, "own").Code()), 1004);
}

TEST(Variant, CoercionsOfTheSimpleKinds) {
    EXPECT_EQ(Variant().ToText(), "");
    EXPECT_EQ(Variant().ToDouble(), 0.0);
    EXPECT_FALSE(Variant().ToBool());
    EXPECT_EQ(Variant(true).ToText(), "True");
    EXPECT_EQ(Variant(true).ToInt16(), -1);
    // Text is read as a Boolean without regard to case or surrounding spaces, or else as a number
    // that is tested for non-zero; "maybe" is neither and throws.
    EXPECT_TRUE(Variant("true").ToBool());
    EXPECT_FALSE(Variant(" False ").ToBool());
    EXPECT_TRUE(Variant("-1").ToBool());
    EXPECT_THROW(Variant("maybe").ToBool(), Error);
    // Null refuses conversion, whereas an empty Variant gives "", 0, False or a null object.
    EXPECT_THROW(Variant::Null().ToText(), Error);
    EXPECT_THROW(Variant::Null().ToDouble(), Error);
    EXPECT_THROW(Variant(1.0).ToObject(), Error);
    EXPECT_EQ(Variant().ToObject(), nullptr);
    EXPECT_EQ(Variant(int32_t{40000}).ToDouble(), 40000.0);
    // 40000 exceeds 32767, the largest int16_t, and must throw rather than wrap round.
    EXPECT_THROW(Variant(int32_t{40000}).ToInt16(), Error);
    TextTable t(2, 3);
    // Indices start at 0, so (1, 2) is the last cell of a 2 by 3 table and a first index of 2 is
    // already outside.
    t.At(1, 2) = "x";
    EXPECT_EQ(Variant(t).ToTextTable().At(1, 2), "x");
    EXPECT_THROW(t.At(2, 0), Error);
}

}  // namespace
}  // namespace automation
