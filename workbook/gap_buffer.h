#pragma once
// A sequence that takes insertions anywhere in time proportional to the distance from the insertion
// before, not to the length of the sequence: the free room (the gap) stays where the last insertion
// was made. Insertions made from the top down, such as a heading at every page break, cost a step
// per element in all instead of a step per element and insertion. Appending and removing at the end
// never move the gap.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace zelnor::workbook {

template <typename T> class GapBuffer {
public:
    std::size_t size() const noexcept { return m_items.size() - gapLength(); }
    bool empty() const noexcept { return size() == 0; }

    T& operator[](std::size_t index) noexcept { return m_items[storageIndex(index)]; }
    const T& operator[](std::size_t index) const noexcept { return m_items[storageIndex(index)]; }
    T& back() noexcept { return (*this)[size() - 1]; }
    const T& back() const noexcept { return (*this)[size() - 1]; }

    // Grows with default elements at the end, or drops elements from the end.
    void resize(std::size_t count) {
        while (size() > count)
            pop_back();
        if (m_gapEnd == m_items.size()) {
            // The gap stands at the end: it takes the new elements first.
            while (size() < count && m_gapBegin < m_gapEnd)
                m_items[m_gapBegin++] = T{};
        }
        m_items.resize(m_items.size() + (count - size()));
    }

    void pop_back() {
        if (m_gapEnd == m_items.size()) {
            // The last element stands before the gap.
            m_items[--m_gapBegin] = T{};
            return;
        }
        m_items.pop_back();
    }

    void insert(std::size_t index, T value) {
        if (m_gapBegin == m_gapEnd)
            openGap(index);
        else
            moveGapTo(index);
        m_items[m_gapBegin++] = std::move(value);
    }

private:
    std::size_t gapLength() const noexcept { return m_gapEnd - m_gapBegin; }
    std::size_t storageIndex(std::size_t index) const noexcept {
        return index < m_gapBegin ? index : index + gapLength();
    }

    // A new gap at `index`, of a length in proportion to the sequence, so that the elements after
    // it move only once in many insertions.
    void openGap(std::size_t index) {
        const std::size_t length = std::max<std::size_t>(64, size() / 4);
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), length, T{});
        m_gapBegin = index;
        m_gapEnd = index + length;
    }

    void moveGapTo(std::size_t index) {
        if (index < m_gapBegin) {
            const std::size_t count = m_gapBegin - index;
            std::move_backward(m_items.begin() + static_cast<std::ptrdiff_t>(index),
                               m_items.begin() + static_cast<std::ptrdiff_t>(m_gapBegin),
                               m_items.begin() + static_cast<std::ptrdiff_t>(m_gapEnd));
            m_gapBegin -= count;
            m_gapEnd -= count;
        } else if (index > m_gapBegin) {
            const std::size_t count = index - m_gapBegin;
            std::move(m_items.begin() + static_cast<std::ptrdiff_t>(m_gapEnd),
                      m_items.begin() + static_cast<std::ptrdiff_t>(m_gapEnd + count),
                      m_items.begin() + static_cast<std::ptrdiff_t>(m_gapBegin));
            m_gapBegin += count;
            m_gapEnd += count;
        }
    }

    // The elements, with the gap [m_gapBegin, m_gapEnd) among them; what stands in the gap was moved
    // from, and is set anew before it is an element again.
    std::vector<T> m_items;
    std::size_t m_gapBegin = 0;
    std::size_t m_gapEnd = 0;
};

} // namespace zelnor::workbook
