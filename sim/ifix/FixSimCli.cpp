/*
 * Turns a command line into operations on the simulated node and prints their results. RunFixSim
 * picks the database path and the command, Run splits the remaining words with CArguments, and the
 * command then works through a NodeStore. Arguments are checked before the store is opened, so a
 * mistyped command neither waits for the lock nor changes the node. Problems travel as exceptions
 * up to RunFixSim, which prints them and chooses the exit code: a UsageError gives 2, other
 * standard exceptions give 1.
 */
#include "sim/ifix/FixSimCli.h"

#include "sim/ifix/NodeStore.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace fixsim {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char *const kUsage = R"(usage: fixsim [--db PATH] COMMAND [ARGUMENTS]

Drives the simulated SCADA node that the simulated node libraries (EDA.DLL,
FIXTOOLS.DLL, ...) serve. The node lives in the database file named by --db or
by the environment variable QUORVEL_FIXSIM_DB.

Commands:
  create NODE [--version MAJOR.MINOR]
                          create the database if it is missing, and the node
  version MAJOR.MINOR     set the version that FIXTOOLS.DLL reports
  tag NODE TAG TYPE       add a tag with its block type (1..255); B_NALM is 0;
                          for a known tag, list it under one more type
  queue NAME              add a named alarm user queue
  raise QUEUE NODE TAG TEXT [OPTIONS]
                          put a coming alarm into a queue; B_NALM becomes 1
  clear QUEUE NODE TAG TEXT [OPTIONS]
                          put a going alarm into a queue
  ack NODE TAG            acknowledge the alarm of a tag (B_NALM becomes 0)
  set NODE TAG FIELD VALUE
                          set a field of a tag
  get NODE TAG FIELD      print a field of a tag
  tags NODE               list the tags of a node: name, block type, B_NALM
  fields NODE TAG         list the fields of a tag
  queues                  list the queues and the number of items in each
  items QUEUE             show the items of a queue, oldest first
  fail STATUS [--count N] [--op OPERATION]
                          the next N node operations (default 1) fail with
                          STATUS; OPERATION is read, write, list, take or any
                          (default any)
  fail --clear            drop every injected failure
  status-text STATUS TEXT set the text FIXTOOLS.DLL gives for a status
  show                    version, nodes, queues, failures, announced programs
  help                    this text

QUEUE is 64 or Q1, 96 or Q2 (numbered queues: 194-byte records), or a name
(named queues such as AlarmUserQueue1 and AlarmUserQueue2).

Options of raise and clear:
  --areas LETTERS     numbered queues: alarm areas A to P, such as ACP or
                      A,C,P (default A; an empty text gives no area)
  --area NAME         named queues: one alarm area name (up to 15 times)
  --area-count N      named queues: the number of area names the item states
                      (default: the number of --area options)
  --user1 TEXT        named queues: user text 1
  --user2 TEXT        named queues: user text 2
  --priority CODE     priority code (default 0)
  --state STATE       raise on numbered queues: the state byte, 1 to 255 or
                      -128 to -1, or LOLO, LO, HI, HIHI (default HI); clear
                      always writes 0
  --kind N            named queues: the item kind (default 1)
  --tag2 NAME         named queues: the second tag name
)";

// Marks mistakes in the command line itself, so that RunFixSim can tell them from failures of the
// node.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Accepts a text only if all of it is one decimal number. "12" gives 12, while "12x", " 12", an
// empty text and a number too large for the type give nothing.
std::optional<long long> ParseInteger(const std::string &text)
{
    long long value = 0;
    const char *begin = text.data();
    // The plus sign is skipped by hand because from_chars does not accept one.
    const char *end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

// Both bounds are allowed values. Callers choose them to fit the target type, which is what makes
// their casts to narrower types lossless.
long long Integer(const std::string &text, long long low, long long high, const std::string &what)
{
    const auto value = ParseInteger(text);
    if (!value || *value < low || *value > high)
        throw UsageError(what + " must be a whole number from " + std::to_string(low) + " to "
                         + std::to_string(high) + ", not '" + text + "'");
    return *value;
}

std::pair<int, int> MajorMinor(const std::string &text)
{
    // Splits at the first dot and treats both sides as whole numbers, so 7.10 has the minor
    // version 10, not 1. "7." fails on its empty minor part and "7.1.2" on the minor part "1.2".
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        throw UsageError("a version reads MAJOR.MINOR, such as 7.1, not '" + text + "'");
    return {static_cast<int>(Integer(text.substr(0, dot), 0, 65535, "the major version")),
            static_cast<int>(Integer(text.substr(dot + 1), 0, 65535, "the minor version"))};
}

// Zero passes here because a status text may belong to it; the fail command refuses it on its own.
int Status(const std::string &text)
{
    return static_cast<int>(Integer(text, std::numeric_limits<std::int16_t>::min(),
                                    std::numeric_limits<std::int16_t>::max(), "a status"));
}

// A whole number that fits a 32-bit field of the node.
int Int32(const std::string &text, const std::string &what)
{
    return static_cast<int>(Integer(text, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max(), what));
}

// Sets one bit for each letter, A being bit 0 and P bit 15: "ACP" gives 1 + 4 + 32768 = 32773.
// Commas and spaces are skipped, repeated letters change nothing, and an empty text gives 0.
std::uint16_t AreaMask(const std::string &letters)
{
    std::uint16_t mask = 0;
    for (char c : letters) {
        if (c == ',' || c == ' ')
            continue;
        // Lower-case ASCII letters lie 32 above their capitals; doing this by hand keeps the
        // result independent of the locale.
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (upper < 'A' || upper > 'P')
            throw UsageError(std::string("alarm areas are the letters A to P, not '") + c + "'");
        mask = static_cast<std::uint16_t>(mask | (1u << (upper - 'A')));
    }
    return mask;
}

// The names are matched in capitals only. Numbers may be written signed or unsigned, since -1 and
// 255 have the same bits in a byte. Zero is refused because it is the state that clear puts in.
int StateByte(const std::string &text)
{
    if (text == "LOLO") return 1;
    if (text == "LO") return 2;
    if (text == "HI") return 3;
    if (text == "HIHI") return 4;
    const auto value = ParseInteger(text);
    if (!value || *value < -128 || *value > 255 || *value == 0)
        throw UsageError("the state of a coming alarm is 1 to 255, -128 to -1, LOLO, LO, HI or "
                         "HIHI, not '" + text + "' (a going alarm is put in with clear)");
    return static_cast<int>(*value);
}

// Positional arguments and --name value options of one command.
class CArguments
{
public:
    // Sorts the words into positional ones and options, in any mixture. Value options take the
    // word after them, flag options stand alone, and an option in neither list is a usage error.
    CArguments(std::vector<std::string> words, const std::vector<std::string> &valueOptions,
               const std::vector<std::string> &flagOptions)
    {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string &word = words[i];
            // Only words that start with two dashes and go on count as options, so negative
            // numbers such as -5 remain positional.
            if (word.size() > 2 && word.rfind("--", 0) == 0) {
                if (Contains(flagOptions, word)) {
                    m_options.emplace_back(word, std::string());
                    continue;
                }
                if (!Contains(valueOptions, word))
                    throw UsageError("unknown option " + word);
                if (i + 1 >= words.size())
                    throw UsageError("option " + word + " needs a value");
                // Takes the next word whatever it looks like, even with leading dashes, and steps
                // over it so that it is not read again as an argument.
                m_options.emplace_back(word, words[++i]);
            } else {
                m_positional.push_back(word);
            }
        }
    }

    // Must be called before the index operator, which does not check its range.
    void Expect(std::size_t count, const std::string &form) const
    {
        if (m_positional.size() != count)
            throw UsageError("usage: fixsim " + form);
    }
    const std::string &operator[](std::size_t index) const { return m_positional[index]; }

    // When an option is given more than once the last one wins, because the loop runs on to the
    // end. No value means that it was not given, which differs from an empty text.
    std::optional<std::string> Option(const std::string &name) const
    {
        std::optional<std::string> value;
        for (const auto &[option, text] : m_options)
            if (option == name)
                value = text;
        return value;
    }
    // For options that may be repeated, such as --area; the values keep the order of the command
    // line.
    std::vector<std::string> All(const std::string &name) const
    {
        std::vector<std::string> values;
        for (const auto &[option, text] : m_options)
            if (option == name)
                values.push_back(text);
        return values;
    }
    bool Has(const std::string &name) const { return Option(name).has_value(); }

private:
    static bool Contains(const std::vector<std::string> &list, const std::string &word)
    {
        for (const std::string &entry : list)
            if (entry == word)
                return true;
        return false;
    }

    std::vector<std::string> m_positional;
    // A list of pairs and not a map, so that repeated options survive for All.
    std::vector<std::pair<std::string, std::string>> m_options;
};

// Prints one line whose second half depends on the kind of queue: numbered queues show the area
// letters and the state, named ones the texts and area names.
void PrintItem(std::ostream &out, const QueueRef &queue, const QueueItem &item, int index)
{
    out << index << ": " << (item.coming ? "coming" : "going") << " node=" << item.node
        << " tag=" << item.tag << " text=\"" << item.text << "\" priority=" << item.priority;
    if (queue.number != 0) {
        std::string letters;
        // Reverses AreaMask: bit 0 becomes A, so a mask of 5 prints "AC". A mask of 0 prints a
        // dash.
        for (int j = 0; j < 16; ++j)
            if (item.areaMask & (1u << j))
                letters += static_cast<char>('A' + j);
        out << " areas=" << (letters.empty() ? "-" : letters) << " state=" << item.state;
    } else {
        // The stated count is printed apart from the names in brackets because --area-count can
        // make them differ.
        out << " kind=" << item.kind << " areas=" << item.areaCount << "[";
        for (std::size_t i = 0; i < item.areaNames.size(); ++i)
            out << (i ? "," : "") << item.areaNames[i];
        out << "] tag2=" << item.tag2 << " user1=\"" << item.userText1 << "\" user2=\""
            << item.userText2 << "\"";
    }
    out << "\n";
}

// Serves both raise and clear. The item is built and checked in full before open() is called, so a
// wrong option leaves the node untouched.
template <typename Open>
int RaiseOrClear(NodeStore &store, const std::vector<std::string> &words, bool coming, Open open,
                 std::ostream &out)
{
    const std::string form = std::string(coming ? "raise" : "clear")
                             + " QUEUE NODE TAG TEXT [OPTIONS]";
    // The options of both kinds of queue are accepted at first; which of them fit is known only
    // once the queue name has been parsed.
    CArguments args(words,
                    {"--areas", "--area", "--area-count", "--user1", "--user2", "--priority",
                     "--state", "--kind", "--tag2"},
                    {});
    args.Expect(4, form);
    const QueueRef queue = QueueRef::Parse(args[0]);
    QueueItem item;
    item.coming = coming;
    item.node = args[1];
    item.tag = args[2];
    item.text = args[3];
    if (const auto priority = args.Option("--priority"))
        item.priority = Int32(*priority, "the priority code");

    const bool numbered = queue.number != 0;
    // Refuses an option that belongs to the other kind of queue, so that it is not silently
    // ignored.
    auto refuse = [&](const char *option, const char *form2) {
        if (args.Has(option))
            throw UsageError(std::string(option) + " belongs to " + form2 + " queues");
    };
    if (numbered) {
        for (const char *option : {"--area", "--area-count", "--user1", "--user2", "--kind",
                                   "--tag2"})
            refuse(option, "named");
        // Leaving out --areas means area A, while an empty text given for it means no area at all.
        item.areaMask = AreaMask(args.Option("--areas").value_or("A"));
        if (const auto state = args.Option("--state")) {
            if (!coming)
                throw UsageError("clear always writes the state 0; --state belongs to raise");
            item.state = StateByte(*state);
        } else {
            // 3 is the value that StateByte gives for HI, the default for a coming alarm; a going
            // alarm always has 0.
            item.state = coming ? 3 : 0;
        }
    } else {
        refuse("--areas", "numbered");
        refuse("--state", "numbered");
        item.areaNames = args.All("--area");
        // NodeStore::Raise has the same limit, but checking it here makes it a usage error and
        // spares opening the node.
        if (item.areaNames.size() > 15)
            throw UsageError("an item names at most 15 alarm areas");
        // The count follows the names unless --area-count overrides it. Two --area options with
        // --area-count 5 give an item that states five areas but names two.
        item.areaCount = static_cast<int>(item.areaNames.size());
        if (const auto count = args.Option("--area-count"))
            item.areaCount = Int32(*count, "the area count");
        if (const auto kind = args.Option("--kind"))
            item.kind = Int32(*kind, "the item kind");
        item.userText1 = args.Option("--user1").value_or("");
        item.userText2 = args.Option("--user2").value_or("");
        item.tag2 = args.Option("--tag2").value_or("");
    }
    open();
    // Returns whether B_NALM was set, which the message below reports for coming alarms only.
    const bool nalmSet = store.Raise(queue, item);
    out << (coming ? "raised" : "cleared") << " in queue " << queue.Display();
    if (coming)
        out << (nalmSet ? "; B_NALM of " + item.node + ":" + item.tag + " is 1"
                        : "; no tag " + item.tag + " on node " + item.node + ", no B_NALM set");
    out << "\n";
    return kExitOk;
}

// Carries out one command. Apart from create, each one checks its words, calls open() and then
// uses the store; the check comes first so that a usage error is reported even when there is no
// database.
int Run(const std::string &dbPath, const std::string &command,
        const std::vector<std::string> &words, std::ostream &out)
{
    NodeStore store;
    if (command == "create") {
        CArguments args(words, {"--version"}, {});
        args.Expect(1, "create NODE [--version MAJOR.MINOR]");
        // Parsed before the database is touched, so a bad version leaves no new file behind.
        std::optional<std::pair<int, int>> version;
        if (const auto text = args.Option("--version"))
            version = MajorMinor(*text);
        // The only command that may create the file. Creating it, adding the node and setting the
        // version are separate writes, so an error in a later step leaves the earlier ones in
        // place. Running it again for an existing node is harmless to the node's tags.
        store.OpenOrCreate(dbPath);
        store.AddNode(args[0]);
        if (version)
            store.SetVersion(version->first, version->second);
        out << "node " << args[0] << " in " << dbPath << "\n";
        return kExitOk;
    }

    // These commands have options and parse their words themselves. The shared parser knows no
    // options and would reject theirs, so it gets an empty list instead.
    const bool ownOptions = command == "fail" || command == "raise" || command == "clear";
    CArguments plain(ownOptions ? std::vector<std::string> {} : words, {}, {});
    auto open = [&] { store.OpenForAdmin(dbPath); };

    if (command == "version") {
        plain.Expect(1, "version MAJOR.MINOR");
        const auto [major, minor] = MajorMinor(plain[0]);
        open();
        store.SetVersion(major, minor);
        out << "version " << major << "." << minor << "\n";
    } else if (command == "tag") {
        plain.Expect(3, "tag NODE TAG TYPE");
        const int type = static_cast<int>(Integer(plain[2], 1, 255, "the block type"));
        open();
        store.AddTag(plain[0], plain[1], type);
        out << "tag " << plain[1] << " (type " << type << ") on node " << plain[0] << "\n";
    } else if (command == "queue") {
        plain.Expect(1, "queue NAME");
        open();
        store.AddQueue(plain[0]);
        out << "queue " << plain[0] << "\n";
    } else if (command == "raise" || command == "clear") {
        return RaiseOrClear(store, words, command == "raise", open, out);
    } else if (command == "ack") {
        plain.Expect(2, "ack NODE TAG");
        open();
        // Acknowledging only writes the field; the items in the queues stay where they are.
        store.SetField(plain[0], plain[1], "B_NALM", 0);
        out << "acknowledged " << plain[0] << ":" << plain[1] << " (B_NALM 0)\n";
    } else if (command == "set") {
        plain.Expect(4, "set NODE TAG FIELD VALUE");
        // Limited to 32 bits because EdaReadField hands field values out in that size.
        const int value = Int32(plain[3], "a field value");
        open();
        store.SetField(plain[0], plain[1], plain[2], value);
        out << plain[0] << ":" << plain[1] << "." << plain[2] << " = " << value << "\n";
    } else if (command == "get") {
        plain.Expect(3, "get NODE TAG FIELD");
        open();
        out << store.GetField(plain[0], plain[1], plain[2]) << "\n";
    } else if (command == "tags") {
        plain.Expect(1, "tags NODE");
        open();
        for (const TagRow &tag : store.Tags(plain[0]))
            out << tag.name << " type=" << tag.blockType << " B_NALM=" << tag.nalm << "\n";
    } else if (command == "fields") {
        plain.Expect(2, "fields NODE TAG");
        open();
        for (const FieldRow &field : store.Fields(plain[0], plain[1]))
            out << field.name << " = " << field.value << "\n";
    } else if (command == "queues") {
        plain.Expect(0, "queues");
        open();
        for (const QueueRow &queue : store.Queues())
            out << queue.display << " items=" << queue.items << "\n";
    } else if (command == "items") {
        plain.Expect(1, "items QUEUE");
        open();
        const QueueRef queue = QueueRef::Parse(plain[0]);
        // Counts from 1 for the printed lines; still being 0 after the loop shows that the queue
        // had no items.
        int index = 0;
        for (const QueueItem &item : store.Items(queue))
            PrintItem(out, queue, item, ++index);
        if (index == 0)
            out << "queue " << queue.Display() << " is empty\n";
    } else if (command == "fail") {
        CArguments args(words, {"--count", "--op"}, {"--clear"});
        // Clearing takes no status, so "fail 5 --clear" is a usage error and not half obeyed.
        if (args.Has("--clear")) {
            args.Expect(0, "fail --clear");
            open();
            store.ClearFailures();
            out << "no injected failures\n";
            return kExitOk;
        }
        args.Expect(1, "fail STATUS [--count N] [--op read|write|list|take|any]");
        const int status = Status(args[0]);
        if (status == 0)
            throw UsageError("a failure needs a status other than 0");
        const int count = static_cast<int>(
            Integer(args.Option("--count").value_or("1"), 1, 1000000, "the count"));
        // Checked here as well as in InjectFailure, so that a wrong name gives the usage exit code
        // and is found before the node is opened.
        const std::string operation = args.Option("--op").value_or("any");
        if (operation != "read" && operation != "write" && operation != "list"
            && operation != "take" && operation != "any")
            throw UsageError("--op is read, write, list, take or any, not '" + operation + "'");
        open();
        store.InjectFailure(operation, status, count);
        out << "the next " << count << " " << (operation == "any" ? "" : operation + " ")
            << "operation(s) fail with status " << status << "\n";
    } else if (command == "status-text") {
        plain.Expect(2, "status-text STATUS TEXT");
        const int status = Status(plain[0]);
        open();
        store.SetStatusText(status, plain[1]);
        out << "status " << status << ": " << plain[1] << "\n";
    } else if (command == "show") {
        plain.Expect(0, "show");
        open();
        // Unpacks what SetVersion packed: 458753 prints as 7.1. Each part of this listing is a
        // separate store operation, so a busy node may change between the lines.
        const std::uint32_t version = store.Version();
        out << "database: " << store.Path() << "\n"
            << "version: " << (version >> 16) << "." << (version & 0xFFFF) << "\n";
        // Nodes returns a copy and has let go of the lock, which allows Tags to take it again for
        // each node. The number counts listings, so a tag under two block types counts twice.
        for (const std::string &node : store.Nodes())
            out << "node: " << node << " (" << store.Tags(node).size() << " tags)\n";
        for (const QueueRow &queue : store.Queues())
            out << "queue: " << queue.display << " items=" << queue.items << "\n";
        for (const FaultRow &failure : store.Failures())
            out << "failure: " << failure.operation << " status=" << failure.status
                << " remaining=" << failure.remaining << "\n";
        for (const std::string &program : store.Announcements())
            out << "announced: " << program << "\n";
    } else {
        throw UsageError("unknown command '" + command + "' (fixsim help lists the commands)");
    }
    return kExitOk;
}

} // namespace

std::string FixSimUsage() { return kUsage; }

// The path comes from the environment unless --db replaces it. It may still be empty here; that is
// reported only when a command opens the store, so help works without a database.
int RunFixSim(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err)
{
    std::string dbPath = NodeStore::PathFromEnvironment();
    std::size_t next = 0;
    // Recognised only in front of the command; after it, --db is treated like any other word of
    // that command.
    if (next < arguments.size() && arguments[next] == "--db") {
        if (next + 1 >= arguments.size()) {
            err << "fixsim: --db needs a path\n";
            return kExitUsage;
        }
        dbPath = arguments[next + 1];
        next += 2;
    }
    // Without a command the help text goes to the error stream with the usage exit code, whereas
    // asking for help prints it as normal output and succeeds.
    if (next >= arguments.size()) {
        err << kUsage;
        return kExitUsage;
    }
    const std::string command = arguments[next];
    if (command == "help" || command == "--help" || command == "-h") {
        out << kUsage;
        return kExitOk;
    }
    const std::vector<std::string> words(arguments.begin() + static_cast<long>(next) + 1,
                                         arguments.end());
    try {
        return Run(dbPath, command, words, out);
    } catch (const UsageError &error) {
        err << "fixsim: " << error.what() << "\n";
        return kExitUsage;
    } catch (const std::exception &error) {
        err << "fixsim: " << error.what() << "\n";
        return kExitFailed;
    }
}

} // namespace fixsim
