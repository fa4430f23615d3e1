// What every family configuration and state with nothing beside its values has alike:
// built from a record by reading it, assigned by the base's copy of the values.
#pragma once

// `...` are the base constructor's arguments.
#define FAMILY_RECORD_AND_COPY(Class, Base, ...)        \
    Class::Class(CStream& record) : Base(__VA_ARGS__) { \
        Deserialize(record);                            \
    }                                                   \
    Class& Class::operator=(const Class& other) {       \
        CopyBase(other);                                \
        return *this;                                   \
    }                                                   \
    Class::~Class() = default;
