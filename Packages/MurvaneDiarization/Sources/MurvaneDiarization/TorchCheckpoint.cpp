/*
 * Turns the bytes of a legacy torch checkpoint into named float tensors, by running its pickles on
 * a small machine that knows only the instructions and globals a state dictionary needs. One
 * cursor over the bytes is shared by the machine and the main function: each pickle leaves it
 * where the next begins, and after the last pickle it stands at the raw storages. Pickled values
 * become nodes in one arena and refer to each other by index. Tensors are first only descriptions
 * (storage, offset, sizes, steps); their floats are copied out at the end, once the storages have
 * been located and each reach checked. Input that breaks a rule ends in failDamaged, which the
 * code relies on not to return.
 */
#include "MurvaneDiarization/TorchCheckpoint.h"

#include <MurvaneWhisper/WhisperError.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace murvane::diarization {

namespace {

using whisper::failDamaged;

// What a state dictionary of the voice encoder needs, with room to spare: the package's file runs
// about 1,900 pickle instructions making as many values, and names 16 tensors. Each bound keeps the
// work and the memory of reading any file near the file's own size.
constexpr std::size_t kMostStackDepth = 1 << 16;
// The count runs on from one pickle to the next, since load does not reset it.
constexpr std::size_t kMostOperations = 1 << 17; // over every pickle of the file
// Nodes are not freed while the machine lives, so this bounds the arena over all the pickles
// together.
constexpr std::size_t kMostNodes = 1 << 16;
// A memo slot number comes straight from the file and sets the memo's size, so it needs a bound of
// its own.
constexpr std::size_t kMostMemo = kMostNodes;
constexpr std::size_t kMostTensorNames = 1024;
constexpr std::size_t kMostNameBytes = 1024;
// Values copied out beyond those the storages hold (views that overlap, a tensor under two names).
constexpr std::size_t kMostSharedValues = 1 << 20;
// Holds for sizes and strides alike, and so for the length of the index counted up for each copied
// element.
constexpr int kMostDimensions = 8;

// What a value of the restricted machine is. Values live in one arena and refer to each other by
// index, so that a pickle that puts a list inside itself makes no cycle of owners.
enum class Kind {
    none,
    boolean,
    integer,
    real,
    text,
    tuple,
    list,
    dict,
    orderedDictName, // the global collections.OrderedDict
    rebuildTensorName, // the global torch._utils._rebuild_tensor_v2
    storageName, // one of torch's storage types
    storage, // a persistent reference to a storage
    tensor,
};

// Texts are views: of the file's bytes (which outlive the machine), or of the storage types' names.
struct Node
{
    // Decides which of the fields below mean anything; the others keep their defaults. Code checks
    // the kind before it trusts a field, because `integer`, for one, serves four kinds.
    Kind kind = Kind::none;
    int64_t integer = 0; // boolean, integer; storageName: the element size; storage: the element size
    double real = 0;
    // For a storageName this points into the constant table; for a text it points into the
    // checkpoint's bytes, so neither is copied.
    std::string_view text; // text; storageName and storage: the type's name; storage: the key too (in `key`)
    std::string_view key;
    // Indexes into the arena, not owned nodes: one value may stand in several containers, and a
    // change to it shows in all of them.
    std::vector<std::size_t> items; // tuple, list; dict: keys and values in turn
    // storage: its first element in the root storage, its element count. tensor: the storage's node,
    // the first element, the sizes and the strides.
    int64_t offset = 0, count = 0;
    // The default 0 is also a valid arena index, so read this only on a tensor, where reduce has
    // set it.
    std::size_t storageNode = 0;
    // Both have one entry per dimension, a rule reduce enforces; reachOf and the copying loop
    // index strides by the sizes' dimensions.
    std::vector<int64_t> sizes, strides;
};

// Pairs a storage type's name with the bytes one element takes, the only thing needed to find
// where a storage ends.
struct StorageType
{
    const char *name;
    int64_t elementSize;
};

// Types other than floats are listed because their storages may lie between others in the file and
// must be stepped over by the right number of bytes. A tensor of the state dictionary itself is
// still refused unless it is a FloatStorage.
constexpr StorageType kStorageTypes[] = {
        {"FloatStorage", 4}, {"DoubleStorage", 8}, {"HalfStorage", 2}, {"BFloat16Storage", 2},
        {"LongStorage", 8},  {"IntStorage", 4},    {"ShortStorage", 2}, {"CharStorage", 1},
        {"ByteStorage", 1},  {"BoolStorage", 1},
};

// A forward cursor over bytes it does not own. Its reads keep m_position at or below m_size, and
// `need` and `remaining` rest on that, since both subtract the two as unsigned numbers.
class Reader
{
public:
    // Only the pointer is kept, so the array must outlive the reader, unchanged, and so must every
    // view `bytes` and `line` hand out.
    explicit Reader(const QByteArray &bytes)
        : m_data(reinterpret_cast<const unsigned char *>(bytes.constData()))
        , m_size(std::size_t(bytes.size()))
    {
    }

    std::size_t position() const { return m_position; }
    // Takes the position unchecked: the caller must already know that it lies within the file.
    void seek(std::size_t position) { m_position = position; }
    std::size_t remaining() const { return m_size - m_position; }
    // A bare pointer with no bounds check; callers compare sizes first.
    const unsigned char *at(std::size_t position) const { return m_data + position; }

    unsigned char byte()
    {
        need(1);
        return m_data[m_position++];
    }
    // Reads an unsigned number of up to 8 bytes, lowest byte first, whatever the host's own order.
    // It folds from the last byte down: 34 12 gives 0x12, then 0x12 << 8 | 0x34 = 0x1234.
    uint64_t little(int width)
    {
        need(std::size_t(width));
        uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | m_data[m_position + std::size_t(i)];
        m_position += std::size_t(width);
        return value;
    }
    // Gives a view into the file, not a copy. A huge length read from the file therefore costs no
    // memory and simply fails in `need`.
    std::string_view bytes(std::size_t count)
    {
        need(count);
        const std::string_view text(reinterpret_cast<const char *>(m_data + m_position), count);
        m_position += count;
        return text;
    }
    // Reads up to the next newline, which is consumed but left out of the view. A name that runs
    // to the end of the file without one is refused.
    std::string_view line()
    {
        const std::size_t start = m_position;
        while (m_position < m_size && m_data[m_position] != '\n')
            ++m_position;
        if (m_position >= m_size)
            failDamaged(QStringLiteral("The checkpoint ends inside a name"));
        const std::string_view text(reinterpret_cast<const char *>(m_data + start), m_position - start);
        ++m_position;
        return text;
    }
    void need(std::size_t count) const
    {
        // Written as a subtraction so that a huge count cannot wrap around: with 10 bytes of which
        // 7 are read, a count of 4 fails because 4 > 3.
        if (count > m_size - m_position)
            failDamaged(QStringLiteral("The checkpoint is truncated"));
    }

private:
    const unsigned char *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// One pickle of the restricted machine. Values of every pickle read by one machine share its arena.
class Unpickler
{
public:
    explicit Unpickler(Reader &reader)
        : m_reader(reader)
    {
    }

    // The reference lasts only until the next node is made, which may move the arena. Across a
    // load, keep the index.
    const Node &node(std::size_t index) const { return m_nodes[index]; }
    std::size_t nodeCount() const { return m_nodes.size(); }

    // Runs instructions from the reader's position up to STOP and returns the index of the one
    // value left. Stack, marks and memo start afresh for each pickle; the arena does not, so
    // indexes returned by earlier loads stay good.
    std::size_t load()
    {
        m_stack.clear();
        m_marks.clear();
        m_memo.clear();
        for (;;) {
            if (++m_operations > kMostOperations)
                failDamaged(QStringLiteral("The checkpoint's pickles run longer than a state dictionary's"));
            const unsigned char op = m_reader.byte();
            switch (op) {
            case 0x80: // PROTO
                if (m_reader.byte() > 5)
                    failDamaged(QStringLiteral("The checkpoint uses an unknown pickle protocol"));
                break;
            case 0x95: // FRAME
                // The frame's length is read only to get past it: the framed bytes are ordinary
                // instructions, and the loop goes on into them.
                m_reader.little(8);
                break;
            case '.': // STOP
                // A well-formed pickle leaves exactly one value and no open group; anything else
                // would make the returned index a partial value.
                if (m_stack.size() != 1 || !m_marks.empty())
                    failDamaged(QStringLiteral("The checkpoint's pickle ends in the middle of a value"));
                return m_stack.back();
            case '(': // MARK
                // A mark is the stack's height at this moment; popToMark later takes all that was
                // pushed above it.
                m_marks.push_back(m_stack.size());
                break;
            case 'N':
                push(make(Kind::none));
                break;
            case 0x88: // NEWTRUE
            case 0x89: // NEWFALSE
            {
                const std::size_t value = make(Kind::boolean);
                m_nodes[value].integer = op == 0x88 ? 1 : 0;
                push(value);
                break;
            }
            case 'J': // BININT
                // The cast through int32_t carries the sign: ff ff ff ff is read as 4294967295 and
                // becomes -1.
                pushInteger(int64_t(int32_t(uint32_t(m_reader.little(4)))));
                break;
            case 'K': // BININT1
                pushInteger(int64_t(m_reader.byte()));
                break;
            case 'M': // BININT2
                pushInteger(int64_t(m_reader.little(2)));
                break;
            case 0x8a: // LONG1
                pushInteger(longInteger(m_reader.byte()));
                break;
            case 'G': // BINFLOAT (big-endian)
            {
                uint64_t bits = 0;
                // The first byte is the highest here, unlike in `little`, so the bits are gathered
                // in file order: 3f f0 followed by six zero bytes gives 1.0.
                for (int i = 0; i < 8; ++i)
                    bits = bits << 8 | m_reader.byte();
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                const std::size_t real = make(Kind::real);
                m_nodes[real].real = value;
                push(real);
                break;
            }
            case 'X': // BINUNICODE
                pushText(m_reader.bytes(std::size_t(m_reader.little(4))));
                break;
            case 0x8c: // SHORT_BINUNICODE
            case 'U': // SHORT_BINSTRING
                pushText(m_reader.bytes(m_reader.byte()));
                break;
            case 'T': // BINSTRING
                pushText(m_reader.bytes(std::size_t(m_reader.little(4))));
                break;
            case '}': // EMPTY_DICT
                push(make(Kind::dict));
                break;
            case ']': // EMPTY_LIST
                push(make(Kind::list));
                break;
            case ')': // EMPTY_TUPLE
                push(make(Kind::tuple));
                break;
            case 't': // TUPLE
            {
                std::vector<std::size_t> items = popToMark();
                const std::size_t tuple = make(Kind::tuple);
                m_nodes[tuple].items = std::move(items);
                push(tuple);
                break;
            }
            case 0x85: // TUPLE1
            case 0x86: // TUPLE2
            case 0x87: // TUPLE3
            {
                // The three opcodes are consecutive, so the count falls out of the opcode: 0x86 -
                // 0x84 = 2.
                const std::size_t count = std::size_t(op - 0x84);
                std::vector<std::size_t> items(count);
                // The last item lies on top of the stack, so the tuple is filled from its end to
                // keep the order in which the items were pushed.
                for (std::size_t i = count; i-- > 0;)
                    items[i] = pop();
                const std::size_t tuple = make(Kind::tuple);
                m_nodes[tuple].items = std::move(items);
                push(tuple);
                break;
            }
            case 'q': // BINPUT
                put(m_reader.byte());
                break;
            case 'r': // LONG_BINPUT
                put(m_reader.little(4));
                break;
            case 0x94: // MEMOIZE
                // The slot is implied: the next one after those the memo has so far.
                put(m_memo.size());
                break;
            case 'h': // BINGET
                get(m_reader.byte());
                break;
            case 'j': // LONG_BINGET
                get(m_reader.little(4));
                break;
            case 'a': // APPEND
            {
                const std::size_t value = pop();
                // The value has been popped, so `top` is now the list; it stays on the stack for
                // further appends.
                list(top()).items.push_back(value);
                break;
            }
            case 'e': // APPENDS
            {
                // Closing the group first brings the list, which lies below the mark, back within
                // reach of `top`. The items are a vector of their own, so even a list appended to
                // itself is not read while it grows.
                std::vector<std::size_t> items = popToMark();
                Node &target = list(top());
                target.items.insert(target.items.end(), items.begin(), items.end());
                break;
            }
            case 's': // SETITEM
            {
                const std::size_t value = pop();
                const std::size_t key = pop();
                setItem(top(), key, value);
                break;
            }
            case 'u': // SETITEMS
            {
                std::vector<std::size_t> items = popToMark();
                // Keys and values come in turn, so an odd count would make the loop below read
                // past the last item.
                if (items.size() % 2 != 0)
                    failDamaged(QStringLiteral("The checkpoint's dictionary has a key without a value"));
                for (std::size_t i = 0; i < items.size(); i += 2)
                    setItem(top(), items[i], items[i + 1]);
                break;
            }
            case 'c': // GLOBAL
            {
                const std::string_view module = m_reader.line();
                const std::string_view name = m_reader.line();
                push(global(module, name));
                break;
            }
            case 'R': // REDUCE
            {
                // The arguments were pushed after the callable, so they come off first.
                const std::size_t arguments = pop();
                const std::size_t callable = pop();
                push(reduce(callable, arguments));
                break;
            }
            case 'Q': // BINPERSID
                push(persistent(pop()));
                break;
            case 'b': // BUILD
            {
                // A state dictionary's attributes (its _metadata) are set this way; they are not read.
                const std::size_t state = pop();
                // Only looked at, not popped: the dictionary remains on the stack as the result,
                // while the state is dropped once its kind is known to be right.
                const Node &target = m_nodes[top()];
                if (target.kind != Kind::dict || m_nodes[state].kind != Kind::dict)
                    failDamaged(QStringLiteral("The checkpoint sets the state of an object other than a "
                                               "dictionary"));
                break;
            }
            default:
                failDamaged(QStringLiteral("The checkpoint holds a pickle instruction outside a state dictionary's "
                                           "(0x%1)")
                                    .arg(int(op), 2, 16, QLatin1Char('0')));
            }
        }
    }

private:
    // The one place where the arena grows. It may move every node, so a Node reference taken
    // before this call must not be used after it; indexes stay valid.
    std::size_t make(Kind kind)
    {
        if (m_nodes.size() >= kMostNodes)
            failDamaged(QStringLiteral("The checkpoint's pickles hold more values than a state dictionary's"));
        m_nodes.push_back(Node{.kind = kind});
        return m_nodes.size() - 1;
    }
    void push(std::size_t value)
    {
        if (m_stack.size() >= kMostStackDepth)
            failDamaged(QStringLiteral("The checkpoint's pickle nests too deeply"));
        m_stack.push_back(value);
    }
    std::size_t pop()
    {
        // A mark is also a floor: values pushed before an open group cannot be taken until the
        // group closes. This keeps each mark at or below the stack's height, which popToMark needs
        // for its range.
        if (m_stack.empty() || (!m_marks.empty() && m_stack.size() <= m_marks.back()))
            failDamaged(QStringLiteral("The checkpoint's pickle takes a value that is not there"));
        const std::size_t value = m_stack.back();
        m_stack.pop_back();
        return value;
    }
    std::size_t top()
    {
        if (m_stack.empty() || (!m_marks.empty() && m_stack.size() <= m_marks.back()))
            failDamaged(QStringLiteral("The checkpoint's pickle takes a value that is not there"));
        return m_stack.back();
    }
    // Takes the values above the newest mark, in the order they were pushed, and removes the mark.
    // An empty group gives an empty vector.
    std::vector<std::size_t> popToMark()
    {
        if (m_marks.empty())
            failDamaged(QStringLiteral("The checkpoint's pickle closes a group it never opened"));
        const std::size_t mark = m_marks.back();
        m_marks.pop_back();
        std::vector<std::size_t> items(m_stack.begin() + std::ptrdiff_t(mark), m_stack.end());
        m_stack.resize(mark);
        return items;
    }
    // Records the top value under a slot without popping it. The memo holds the index, so a later
    // `get` yields the same node, with whatever was added to it meanwhile.
    void put(uint64_t slot)
    {
        if (slot >= kMostMemo)
            failDamaged(QStringLiteral("The checkpoint's pickle keeps too many values"));
        // Slots may be skipped, so the gaps are filled with a marker that `get` refuses. The bound
        // above comes first, or one large slot number would set the size of this allocation.
        if (m_memo.size() <= slot)
            m_memo.resize(std::size_t(slot) + 1, std::numeric_limits<std::size_t>::max());
        m_memo[std::size_t(slot)] = top();
    }
    void get(uint64_t slot)
    {
        if (slot >= m_memo.size() || m_memo[std::size_t(slot)] == std::numeric_limits<std::size_t>::max())
            failDamaged(QStringLiteral("The checkpoint's pickle refers to a value it never kept"));
        push(m_memo[std::size_t(slot)]);
    }
    void pushInteger(int64_t value)
    {
        const std::size_t integer = make(Kind::integer);
        m_nodes[integer].integer = value;
        push(integer);
    }
    void pushText(std::string_view text)
    {
        const std::size_t node = make(Kind::text);
        m_nodes[node].text = text;
        push(node);
    }
    // Reads a signed two's complement number of `length` bytes. The value ff of length 1 is 255
    // with its top bit set, so all the bits above the low 8 are filled in, giving -1.
    int64_t longInteger(std::size_t length)
    {
        if (length > 8)
            failDamaged(QStringLiteral("The checkpoint holds an integer larger than 64 bits"));
        // No bytes stand for zero. Returning here also keeps the shift by 8 * length - 1 below
        // from being reckoned with a length of 0.
        if (length == 0)
            return 0;
        uint64_t value = m_reader.little(int(length));
        // A full 8 bytes already carry their sign, and shifting a 64-bit value by 64 would be
        // undefined, hence the test for fewer.
        if (length < 8 && (value >> (8 * length - 1)) & 1) // negative: sign-extend
            value |= ~uint64_t(0) << (8 * length);
        return int64_t(value);
    }
    Node &list(std::size_t index)
    {
        Node &target = m_nodes[index];
        if (target.kind != Kind::list)
            failDamaged(QStringLiteral("The checkpoint appends to something other than a list"));
        return target;
    }
    // Appends the key, then the value, so keys sit at even places; dictValue, holdsOnlyTensors and
    // the final loop step through the items by twos on that account.
    void setItem(std::size_t target, std::size_t key, std::size_t value)
    {
        if (m_nodes[target].kind != Kind::dict)
            failDamaged(QStringLiteral("The checkpoint sets an item of something other than a dictionary"));
        const Kind keyKind = m_nodes[key].kind;
        // Numbers are allowed as keys here because the rule covers every dictionary in the
        // pickles; the state dictionary itself must have names only, which holdsOnlyTensors
        // checks.
        if (keyKind != Kind::text && keyKind != Kind::integer)
            failDamaged(QStringLiteral("The checkpoint's dictionary has a key other than a name or a number"));
        m_nodes[target].items.push_back(key);
        m_nodes[target].items.push_back(value);
    }
    // Turns a global's name into a marker node if it is one of the few known here. Nothing is
    // imported or run: reduce and persistent merely recognise the marker's kind.
    std::size_t global(std::string_view module, std::string_view name)
    {
        if (module == "collections" && name == "OrderedDict")
            return make(Kind::orderedDictName);
        if (module == "torch._utils" && name == "_rebuild_tensor_v2")
            return make(Kind::rebuildTensorName);
        if (module == "torch")
            for (const StorageType &type : kStorageTypes)
                if (name == type.name) {
                    const std::size_t node = make(Kind::storageName);
                    m_nodes[node].integer = type.elementSize;
                    m_nodes[node].text = type.name;
                    return node;
                }
        // The names come from the file and may be very long, so the message quotes at most 80
        // bytes of each.
        failDamaged(QStringLiteral("The checkpoint names %1.%2, which a state dictionary of tensors never holds")
                            .arg(QString::fromUtf8(module.data(), qsizetype(std::min<std::size_t>(module.size(), 80))),
                                 QString::fromUtf8(name.data(), qsizetype(std::min<std::size_t>(name.size(), 80)))));
    }
    bool isInteger(std::size_t index) const { return m_nodes[index].kind == Kind::integer; }
    // Reads a tuple of counts, used for both sizes and strides. Negative entries are refused,
    // which lets reachOf take the last index of each dimension as its furthest; an empty tuple is
    // fine and means a single value.
    std::vector<int64_t> integers(std::size_t tuple) const
    {
        const Node &node = m_nodes[tuple];
        if (node.kind != Kind::tuple || node.items.size() > std::size_t(kMostDimensions))
            failDamaged(QStringLiteral("The checkpoint gives a tensor a shape that is not a short tuple of numbers"));
        std::vector<int64_t> values;
        for (std::size_t item : node.items) {
            if (!isInteger(item) || m_nodes[item].integer < 0)
                failDamaged(QStringLiteral("The checkpoint gives a tensor a size or step that is not a count"));
            values.push_back(m_nodes[item].integer);
        }
        return values;
    }
    // Carries out the two calls a state dictionary makes: an ordered dictionary without arguments,
    // and the rebuilding of a tensor. The latter only describes the tensor; no element is read, as
    // the storages come after the pickles.
    std::size_t reduce(std::size_t callable, std::size_t arguments)
    {
        const Node &arguments_ = m_nodes[arguments];
        if (arguments_.kind != Kind::tuple)
            failDamaged(QStringLiteral("The checkpoint calls with arguments that are not a tuple"));
        const Kind kind = m_nodes[callable].kind;
        if (kind == Kind::orderedDictName) {
            if (!arguments_.items.empty())
                failDamaged(QStringLiteral("The checkpoint makes an ordered dictionary from arguments"));
            // An ordinary dict node will do, since its items already keep the order in which they
            // were set.
            return make(Kind::dict);
        }
        if (kind != Kind::rebuildTensorName)
            failDamaged(QStringLiteral("The checkpoint calls something other than the tensor's own rebuilding"));
        // (storage, offset, sizes, strides, requires_grad, backward_hooks[, metadata])
        const std::vector<std::size_t> a = arguments_.items;
        // Beyond their kinds, the last arguments are not used: the gradient flag and the metadata
        // are ignored, and the hooks must be empty.
        if (a.size() < 6 || a.size() > 7 || m_nodes[a[0]].kind != Kind::storage || !isInteger(a[1])
            || m_nodes[a[4]].kind != Kind::boolean || m_nodes[a[5]].kind != Kind::dict || !m_nodes[a[5]].items.empty()
            || (a.size() == 7 && m_nodes[a[6]].kind != Kind::dict))
            failDamaged(QStringLiteral("The checkpoint rebuilds a tensor from arguments of another shape"));
        const std::size_t tensor = make(Kind::tensor);
        Node &t = m_nodes[tensor];
        t.storageNode = a[0];
        t.offset = m_nodes[a[1]].integer;
        t.sizes = integers(a[2]);
        t.strides = integers(a[3]);
        // The offset is the one number here that has not passed through `integers`, so its sign is
        // tested separately.
        if (t.offset < 0 || t.sizes.size() != t.strides.size())
            failDamaged(QStringLiteral("The checkpoint gives a tensor an offset or steps that do not fit its shape"));
        return tensor;
    }
    // Makes a storage node from a reference of six parts. The node says what the storage is and
    // which part of it is seen, not where its bytes lie; that is found later by its key.
    std::size_t persistent(std::size_t id)
    {
        // ("storage", type, key, location, size, view or None)
        const Node &pid = m_nodes[id];
        // The count is tested before any item is indexed, so a shorter tuple fails without being
        // read past its end.
        const std::vector<std::size_t> &a = pid.items;
        if (pid.kind != Kind::tuple || a.size() != 6 || m_nodes[a[0]].kind != Kind::text
            || m_nodes[a[0]].text != "storage" || m_nodes[a[1]].kind != Kind::storageName
            || m_nodes[a[2]].kind != Kind::text || m_nodes[a[3]].kind != Kind::text || !isInteger(a[4])
            || m_nodes[a[4]].integer < 0)
            failDamaged(QStringLiteral("The checkpoint refers to something other than a storage"));
        const std::size_t storage = make(Kind::storage);
        // The references above stay valid: nothing was added to the arena before these reads.
        Node &s = m_nodes[storage];
        // Reached again from `id`, because making the storage node may have moved the arena.
        const Node &type = m_nodes[m_nodes[id].items[1]];
        s.integer = type.integer;
        s.text = type.text;
        s.key = m_nodes[m_nodes[id].items[2]].text;
        // Without a view the reference covers the whole storage: offset 0 and the count it states.
        // A view tuple below replaces both.
        s.offset = 0;
        s.count = m_nodes[m_nodes[id].items[4]].integer;
        const Node &view = m_nodes[m_nodes[id].items[5]];
        if (view.kind == Kind::tuple) {
            // A view into the root storage: (its key, its first element, its length).
            if (view.items.size() != 3 || !isInteger(view.items[1]) || !isInteger(view.items[2])
                || m_nodes[view.items[1]].integer < 0 || m_nodes[view.items[2]].integer < 0)
                failDamaged(QStringLiteral("The checkpoint refers to a storage view of another shape"));
            m_nodes[storage].offset = m_nodes[view.items[1]].integer;
            m_nodes[storage].count = m_nodes[view.items[2]].integer;
        } else if (view.kind != Kind::none) {
            failDamaged(QStringLiteral("The checkpoint refers to a storage view of another shape"));
        }
        return storage;
    }

    // Shared with readTorchStateDict, which reads the storages from where the last load stopped.
    Reader &m_reader;
    std::size_t m_operations = 0;
    std::vector<Node> m_nodes;
    std::vector<std::size_t> m_stack;
    std::vector<std::size_t> m_marks;
    // Node index by slot; the largest size_t marks a slot that holds nothing.
    std::vector<std::size_t> m_memo;
};

// Looks a name up by walking the pairs; null when it is absent. Keys that are numbers are passed
// over. The pointer leads into the arena, so it is good only until the next load.
const Node *dictValue(const Unpickler &machine, const Node &dict, const char *key)
{
    for (std::size_t i = 0; i + 1 < dict.items.size(); i += 2) {
        const Node &k = machine.node(dict.items[i]);
        if (k.kind == Kind::text && k.text == key)
            return &machine.node(dict.items[i + 1]);
    }
    return nullptr;
}

bool holdsOnlyTensors(const Unpickler &machine, const Node &dict)
{
    // An empty dictionary does not count, so a checkpoint without tensors is reported instead of
    // giving an empty map.
    if (dict.kind != Kind::dict || dict.items.empty())
        return false;
    for (std::size_t i = 0; i + 1 < dict.items.size(); i += 2)
        if (machine.node(dict.items[i]).kind != Kind::text || machine.node(dict.items[i + 1]).kind != Kind::tensor)
            return false;
    return true;
}

// The elements a tensor holds and the last one it reaches, counted from the first of its storage
// view: offset + (size - 1) * step summed over the dimensions (sizes, steps and offset are counts,
// checked as they were read). Nothing when a product or the sum passes what 64 bits hold.
struct Reach
{
    // Starts at 1 so that a tensor of no dimensions comes out as one element, at its offset.
    int64_t elements = 1;
    int64_t last = 0;
};
// For sizes (2, 3), strides (3, 1) and offset 4 the elements are 2 * 3 = 6 and the last is 4 + 1 *
// 3 + 2 * 1 = 9.
std::optional<Reach> reachOf(const Node &tensor)
{
    Reach reach{.elements = 1, .last = tensor.offset};
    for (std::size_t d = 0; d < tensor.sizes.size(); ++d) {
        if (__builtin_mul_overflow(reach.elements, tensor.sizes[d], &reach.elements))
            return std::nullopt;
        // An empty dimension has no last index: size - 1 would be -1 and pull `last` backwards.
        // The element count is already 0 and stays so.
        if (tensor.sizes[d] == 0)
            continue;
        int64_t span = 0;
        if (__builtin_mul_overflow(tensor.sizes[d] - 1, tensor.strides[d], &span)
            || __builtin_add_overflow(reach.last, span, &reach.last))
            return std::nullopt;
    }
    return reach;
}

} // namespace

// Reads in the file's fixed order: magic number, version, system, root object, storage keys, then
// the storages. Each step starts where the one before left the reader, so none can be moved or
// dropped.
std::map<QString, CheckpointTensor> readTorchStateDict(const QByteArray &bytes)
{
    // Tested before the magic number so that this known other format gets a message of its own.
    if (bytes.startsWith("PK\x03\x04"))
        failDamaged(QStringLiteral("The checkpoint is in torch's zip format; only its legacy format (as "
                                   "pretrained.pt of the Resemblyzer wheel) is read"));
    Reader reader(bytes);
    Unpickler machine(reader);

    // The magic number (a pickle of its own, too long for a 64-bit integer, so compared as it is
    // written), then the format's version and the writer's system, each a pickle of its own.
    static const unsigned char kMagic[] = {0x80, 0x02, 0x8a, 0x0a, 0x6c, 0xfc, 0x9c, 0x46,
                                           0xf9, 0x20, 0x6a, 0xa8, 0x50, 0x19, 0x2e};
    // The length comes first, or a file shorter than the magic number would be compared past its
    // end.
    if (std::size_t(bytes.size()) < sizeof kMagic || std::memcmp(reader.at(0), kMagic, sizeof kMagic) != 0)
        failDamaged(QStringLiteral("The file is not a torch checkpoint (its magic number is missing)"));
    reader.seek(sizeof kMagic);
    const Node &version = machine.node(machine.load());
    // The kind is tested as well because booleans and storages keep numbers in the same field.
    if (version.kind != Kind::integer || version.integer != 1001)
        failDamaged(QStringLiteral("The checkpoint is of a torch format version other than 1001"));
    const Node &system = machine.node(machine.load());
    const Node *littleEndian = system.kind == Kind::dict ? dictValue(machine, system, "little_endian") : nullptr;
    // The floats are later copied byte for byte into memory, without any swapping, so the order in
    // which they were written matters.
    if (!littleEndian || littleEndian->kind != Kind::boolean || littleEndian->integer != 1)
        failDamaged(QStringLiteral("The checkpoint was not written on a little-endian system"));
    // Kept as an index, not a reference: the next load adds nodes and may move the arena.
    const std::size_t rootIndex = machine.load();
    const std::size_t keysIndex = machine.load();

    // The storages follow, in the order the last pickle lists their keys: each its element count
    // (8 bytes) and its elements.
    const Node &keys = machine.node(keysIndex);
    // No pickle is loaded after this point, so the arena stands still and references into it hold
    // to the end of the function.
    if (keys.kind != Kind::list)
        failDamaged(QStringLiteral("The checkpoint's list of storages is missing"));
    struct StorageData
    {
        std::size_t position = 0;
        int64_t count = 0;
    };
    // Each storage's element size, from the references to it (all of one type).
    std::map<std::string_view, int64_t> elementSizes;
    // A storage record states only its count, so element sizes must be gathered from the
    // references before the records can be walked. The whole arena is searched, which finds
    // references wherever they stand in the pickles.
    for (std::size_t n = 0; n < machine.nodeCount(); ++n) {
        const Node &reference = machine.node(n);
        if (reference.kind != Kind::storage)
            continue;
        // emplace leaves an entry that is already there alone, so `known` is then the size seen
        // first, and a second reference must agree with it.
        const auto [known, added] = elementSizes.emplace(reference.key, reference.integer);
        if (!added && known->second != reference.integer)
            failDamaged(QStringLiteral("The checkpoint refers to one storage as two types"));
    }
    std::map<std::string_view, StorageData> storages;
    std::size_t storageBytes = 0;
    for (std::size_t key : keys.items) {
        const Node &name = machine.node(key);
        if (name.kind != Kind::text || storages.count(name.text))
            failDamaged(QStringLiteral("The checkpoint's list of storages names one twice or not by name"));
        const auto size = elementSizes.find(name.text);
        if (size == elementSizes.end())
            failDamaged(QStringLiteral("The checkpoint lists a storage that nothing refers to"));
        const int64_t elementSize = size->second;
        // A number with its top bit set turns negative here and is refused by the next test.
        const int64_t count = int64_t(reader.little(8));
        // Dividing what remains avoids a product that could overflow: with 10 bytes left and
        // 4-byte elements at most 2 fit. The table has no element size of 0.
        if (count < 0 || uint64_t(count) > reader.remaining() / uint64_t(elementSize))
            failDamaged(QStringLiteral("The checkpoint's storage runs past the end of the file"));
        // The reader stands just past the count, so this is the storage's first element.
        storages[name.text] = {reader.position(), count};
        reader.seek(reader.position() + std::size_t(count * elementSize));
        // Each storage takes its own stretch of the file, so the sum stays below the file's size
        // and can serve to limit the copying.
        storageBytes += std::size_t(count * elementSize);
    }

    const Node &root = machine.node(rootIndex);
    // The state dictionary is either the root itself or the value the root keeps under
    // \"model_state\"; the root is tried first.
    const Node *state = holdsOnlyTensors(machine, root) ? &root : nullptr;
    if (!state && root.kind == Kind::dict) {
        const Node *held = dictValue(machine, root, "model_state");
        if (held && holdsOnlyTensors(machine, *held))
            state = held;
    }
    if (!state)
        failDamaged(QStringLiteral("The checkpoint holds no state dictionary of tensors"));
    if (state->items.size() / 2 > kMostTensorNames)
        failDamaged(QStringLiteral("The checkpoint's state dictionary names more tensors than a model of this kind has"));

    // The values copied out never outnumber those the file's storages hold by more than a few
    // megabytes, however many names or views refer to the same elements.
    std::map<QString, CheckpointTensor> tensors;
    std::size_t copied = 0;
    for (std::size_t i = 0; i + 1 < state->items.size(); i += 2) {
        const std::string_view key = machine.node(state->items[i]).text;
        if (key.size() > kMostNameBytes)
            failDamaged(QStringLiteral("The checkpoint names a tensor by a name far longer than a model's"));
        const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
        const Node &t = machine.node(state->items[i + 1]);
        const Node &s = machine.node(t.storageNode);
        // The copying below takes 4 bytes for each element as a float, so other types are refused
        // here, not converted.
        if (s.text != "FloatStorage")
            failDamaged(QStringLiteral("The checkpoint's tensor %1 is not of 32-bit floats").arg(name));
        const auto found = storages.find(s.key);
        if (found == storages.end())
            failDamaged(QStringLiteral("The checkpoint's tensor %1 refers to a storage it does not hold").arg(name));
        // The next test subtracts so that nothing can overflow: in a storage of 10, a view from 4
        // leaves 6, so a count of 8 fails.
        const StorageData &data = found->second;
        // The elements the tensor may reach: its view of the root storage, within the root storage.
        if (s.offset > data.count || s.count > data.count - s.offset)
            failDamaged(QStringLiteral("The checkpoint's tensor %1 refers to a view past its storage").arg(name));
        const std::optional<Reach> reach = reachOf(t);
        // In a view of 10 elements the last may be 9, not 10. The element count is limited too,
        // since a step of 0 repeats one element and could ask for any number without reaching
        // further. An empty tensor passes whatever its offset.
        if (!reach || (reach->elements > 0 && (reach->last >= s.count || reach->elements > s.count)))
            failDamaged(QStringLiteral("The checkpoint's tensor %1 reaches past its storage").arg(name));
        const int64_t elements = reach->elements;
        copied += std::size_t(elements);
        // Tested before the values are allocated, so the shapes in the file cannot ask for more
        // memory than this bound allows.
        if (copied > storageBytes / sizeof(float) + kMostSharedValues)
            failDamaged(QStringLiteral("The checkpoint's tensors hold more values than its storages (tensor %1)").arg(name));
        CheckpointTensor tensor;
        tensor.shape = t.sizes;
        tensor.values.resize(std::size_t(elements));
        // Three offsets add up: the storage's place in the file, the view's start within the
        // storage, and, inside the loop, the element's place within the view.
        const unsigned char *base = reader.at(data.position) + std::size_t(s.offset) * sizeof(float);
        // Counts through the tensor like an odometer, so values come out with the last dimension
        // running fastest, however they are stored. Sizes (2, 3) with strides (1, 2) read the
        // elements 0, 2, 4, 1, 3, 5.
        std::vector<int64_t> index(t.sizes.size(), 0);
        for (int64_t e = 0; e < elements; ++e) {
            // Within the reach checked above: every term is a count no larger than its share of it.
            int64_t at = t.offset;
            for (std::size_t d = 0; d < index.size(); ++d)
                at += index[d] * t.strides[d];
            // Storages begin at any byte of the file, so the float is copied and not read through
            // a float pointer, which would need alignment.
            std::memcpy(&tensor.values[std::size_t(e)], base + std::size_t(at) * sizeof(float), sizeof(float));
            // Steps the last index; one that reaches its size returns to 0 and carries into the
            // dimension before it. With no dimensions the loop does nothing, and the single value
            // has already been copied.
            for (std::size_t d = index.size(); d-- > 0;) {
                if (++index[d] < t.sizes[d])
                    break;
                index[d] = 0;
            }
        }
        // A name that stands twice in the dictionary keeps the later tensor, though both counted
        // towards `copied`.
        tensors[name] = std::move(tensor);
    }
    return tensors;
}

} // namespace murvane::diarization
