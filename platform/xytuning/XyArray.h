#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// A 1xN array passed to and from the XY-fit library. Values are kept as doubles;
// the class records what the caller declared them to be, as the library checks it.
class XyArray
{
public:
    enum class Class { Double, UInt8 };

    XyArray() = default;
    XyArray(Class type, std::vector<double> values) : m_class(type), m_values(std::move(values)) {}

    static XyArray doubles(std::vector<double> values) { return XyArray(Class::Double, std::move(values)); }
    static XyArray doubles(std::initializer_list<double> values) { return doubles(std::vector<double>(values)); }
    static XyArray uint8s(const std::vector<std::uint8_t> &values)
    {
        return XyArray(Class::UInt8, std::vector<double>(values.begin(), values.end()));
    }

    Class type() const { return m_class; }
    std::size_t size() const { return m_values.size(); }
    double operator[](std::size_t i) const { return m_values[i]; }
    const std::vector<double> &values() const { return m_values; }
    void assign(std::vector<double> values)
    {
        m_class = Class::Double;
        m_values = std::move(values);
    }

private:
    Class m_class = Class::Double;
    std::vector<double> m_values;
};
