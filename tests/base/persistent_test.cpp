/*
 * Checks TPersistent's assignment protocol and TFiler's record of binary properties. Assign hands
 * the work to the source's AssignTo. A subclass overrides AssignTo for the destinations it knows
 * and passes any other destination to the base. The base ends in an EConvertError naming both
 * classes, with "nil" for a null source. TFiler keeps the ancestor it was constructed with and a
 * list of defined binary properties that can be looked up by name.
 */
#include "base/exceptions.h"
#include "base/persistent.h"

#include <gtest/gtest.h>

namespace {

class TBar : public TPersistent {
public:
  const char* ClassName() const override { return "TBar"; }
  int value = 0;
};

class TFoo : public TPersistent {
public:
  const char* ClassName() const override { return "TFoo"; }
};

// A source that knows how to fill a TBar: Assign must hand over to it.
class TBarSource : public TPersistent {
public:
  const char* ClassName() const override { return "TBarSource"; }

protected:
  void AssignTo(TPersistent* Dest) override {
    if (auto* bar = dynamic_cast<TBar*>(Dest)) {
      bar->value = 42;
      return;
    }
    // Passing unknown destinations on to the base is what makes TFoo in the next test end in the
    // conversion error instead of being silently skipped.
    TPersistent::AssignTo(Dest);
  }
};

TEST(Persistent, AssignHandsOverToTheSourcesAssignTo) {
  TBar bar;
  TBarSource source;
  bar.Assign(&source);
  EXPECT_EQ(bar.value, 42);
}

TEST(Persistent, UnknownPairRaisesConversionErrorNamingBothClasses) {
  TBar bar;
  TFoo foo;
  TBarSource source;
  struct Case {
    TPersistent* dest;
    TPersistent* source;
    const char* message;
  } cases[] = {
      {&bar, &foo, "Cannot assign a TFoo to a TBar"},
      {&bar, nullptr, "Cannot assign a nil to a TBar"},
      {&foo, &source, "Cannot assign a TBarSource to a TFoo"},
  };
  for (const auto& c : cases) {
    try {
      c.dest->Assign(c.source);
      // Reached only when Assign returns normally, so a missing error is reported with the
      // expected message as its label.
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(Persistent, FilerRecordsBinaryPropertiesWithAncestor) {
  TFoo ancestor;
  TFiler filer(&ancestor);
  EXPECT_EQ(filer.Ancestor(), &ancestor);

  int written = 0;
  // The writer only counts its calls, so written shows whether WriteData reached the callback;
  // HasData true marks the property as having something to store.
  filer.DefineBinaryProperty("Data", nullptr, [&](TStream&) { ++written; }, true);
  filer.DefineBinaryProperty("Other", nullptr, nullptr, false);

  ASSERT_EQ(filer.BinaryProperties().size(), 2u);
  const auto* data = filer.FindBinaryProperty("Data");
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->HasData);
  TMemoryStream stream;
  data->WriteData(stream);
  EXPECT_EQ(written, 1);
  EXPECT_FALSE(filer.FindBinaryProperty("Other")->HasData);
  // An unknown name gives a null pointer rather than an error.
  EXPECT_EQ(filer.FindBinaryProperty("Missing"), nullptr);
}

}  // namespace
