// Re-keying of text-keyed dictionaries.
#pragma once

#include <QString>

#include <functional>

namespace murvane::Dictionary {

// Every value under the transformed key of its old key. The transform must keep distinct keys
// distinct; when it does not (a programming error, asserted in debug builds) the value met last in
// the dictionary's order wins.
template<typename Map, typename Transform>
Map mapKeys(const Map &dictionary, Transform transform)
{
    Map result;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const QString key = std::invoke(transform, it.key());
        Q_ASSERT_X(!result.contains(key), "Dictionary::mapKeys", "the key transform merged two keys");
        result.insert(key, it.value());
    }
    return result;
}

} // namespace murvane::Dictionary
