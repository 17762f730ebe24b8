// Builtin names: lookups of program names and the names messages show.
#include <gtest/gtest.h>

#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Pins the builtin name tables and the lookups in both directions. Ids such as module_function(46)
// are checked against fixed rows and names, so inserting a row in the middle would shift later ids
// and fail here. The two directions are not inverses: a name a program uses can differ from the
// one messages show, and some shown names cannot be looked up.
TEST(BuiltinNames, TablesHaveTheirFixedSizesAndRows) {
  EXPECT_EQ(builtin_name_table().size(), 77u);
  EXPECT_EQ(module_function_table().size(), 64u);
  EXPECT_EQ(module_function_table()[0].function, "sqrt");
  EXPECT_EQ(module_function_table()[46].module, "os.path");
  EXPECT_EQ(module_function_table()[63].function, "isenabled");
}

TEST(BuiltinNames, FromName) {
  // Accepted as "Equipment" but shown as "object", so this name does not survive a round trip.
  EXPECT_EQ(builtin_from_name("Equipment"), BuiltinId::of(Builtin::Object));
  EXPECT_EQ(builtin_from_name("max"), BuiltinId::of(Builtin::Dez));
  EXPECT_EQ(builtin_from_name("__class__"), BuiltinId::of(Builtin::ClassNew));
  EXPECT_EQ(builtin_from_name("_call"), BuiltinId::of(Builtin::TvCall));
  auto os_error = builtin_from_name("OSError");
  ASSERT_TRUE(os_error.has_value());
  // Both aliases must give the very same id as OSError, not merely some valid id.
  EXPECT_EQ(builtin_from_name("IOError"), os_error);
  EXPECT_EQ(builtin_from_name("EnvironmentError"), os_error);
  EXPECT_EQ(builtin_from_name("ValueError"), BuiltinId::exc(8));
  EXPECT_FALSE(builtin_from_name("Print").has_value());
  // MakeTrans does have the display name "maketrans", but a program cannot reach it as a bare
  // name.
  EXPECT_FALSE(builtin_from_name("maketrans").has_value());
  EXPECT_EQ(module_function_from_name("os.path", "join"), BuiltinId::module_function(46));
}

TEST(BuiltinNames, NamesAndClasses) {
  EXPECT_EQ(builtin_name(BuiltinId::of(Builtin::Object)), "object");
  EXPECT_EQ(builtin_name(BuiltinId::of(Builtin::MakeTrans)), "maketrans");
  EXPECT_EQ(builtin_name(BuiltinId::of(Builtin::BaseNew)), "__new__");
  EXPECT_EQ(builtin_name(BuiltinId::of(Builtin::Dez)), "max");
  EXPECT_EQ(builtin_name(BuiltinId::module_function(0)), "sqrt");
  EXPECT_EQ(builtin_name(BuiltinId::exc(7)), "KeyError");
  EXPECT_TRUE(builtin_is_class(BuiltinId::of(Builtin::Int)));
  // Exception ids count as classes, like Int; plain functions and module functions do not.
  EXPECT_TRUE(builtin_is_class(BuiltinId::exc(3)));
  EXPECT_FALSE(builtin_is_class(BuiltinId::of(Builtin::Print)));
  EXPECT_FALSE(builtin_is_class(BuiltinId::module_function(0)));
  // Every variant has a name.
  for (int v = 0; v < kBuiltinCount; ++v)
    EXPECT_NE(builtin_name(BuiltinId{static_cast<Builtin>(v), 0, 0, 0}), "?") << v;
}

}  // namespace
}  // namespace vorara_max
