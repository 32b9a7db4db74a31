// An instance's inputs read from its attributes, and its construction features recognised by their names.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "feature/construction_lookup.h"
#include "feature/feature_inputs.h"
#include "host/tovan_open.h"
#include "standin/driver.h"
#include "support/case_table.h"
#include "support/event_probe.h"
#include "support/host_fixture.h"

namespace centerline_test {
namespace {

using standin::Tag;

// The operations are called from a probe inside the host's update; the plug-in's own handlers are not registered.
class FeatureRecordTest : public HostTest {
 protected:
  // The parameterised fixtures below inherit this, so each row of their tables starts from its own
  // reset and cannot see objects or attributes left by the row before.
  void SetUp() override { ResetWithoutPlugin(); }
};

// Null maps to 0, which lets an expected "no object" be compared as a plain tag. A non-null
// pointer is dereferenced, so the unwritten markers below must not be passed in.
Tag TagOf(TovanOpen::TaggedObject* object) { return object == nullptr ? 0 : object->Tag(); }

// Out-parameter values that no read can produce, to see which outputs were written.
TovanOpen::Body* const kUnwrittenBody = reinterpret_cast<TovanOpen::Body*>(alignof(TovanOpen::Body));
// The alignment is a small non-zero number, so the pointer differs from null and is suitably
// aligned. It points at no object: compare it, but do not dereference it.
TovanOpen::Curve* const kUnwrittenCurve = reinterpret_cast<TovanOpen::Curve*>(alignof(TovanOpen::Curve));
// Must stay different from the indices that the cases expect (4 and -7) and from the default 0.
constexpr int kUnwrittenIndex = -12345;

// The tags exist only once a test has created its objects, so the table names them by pointer to
// member and each run looks them up in its own instance.
struct Objects {
  Tag body;
  Tag curve;
  Tag point;
};

// One arrangement of an instance's attributes and what the reading writes. Every field but the name and the
// arrangement defaults to nothing written and no presence test asked.
struct InputsCase {
  const char* name;
  // Runs after the instance and the objects are created and before the update that reads them.
  std::function<void(Tag instance, const Objects& objects)> set_attributes;
  // When false, all three outputs must keep their markers, and the three expectations below are
  // not looked at.
  bool written = false;
  // When written: which object each tag attribute yields (null for none), and the index.
  Tag Objects::*body = nullptr;
  Tag Objects::*curve = nullptr;
  int index = 0;
  // Presence tests asked of the host: index first, then body, then segment, stopping at the first missing one.
  std::size_t presence_tests = 0;
};

void PrintTo(const InputsCase& c, std::ostream* out) { *out << c.name; }

// The complete arrangement, from which many cases start before they spoil one attribute. Those
// cases depend on a second setting under the same name taking the place of the first, even when it
// is of the other kind.
void AllThree(Tag instance, const Objects& o) {
  standin::SetTagAttribute(instance, "SelectedBodies", o.body);
  standin::SetTagAttribute(instance, "SegmentAttributeName", o.curve);
  // The written cases that keep this index expect the same 4, so change them together.
  standin::SetIntegerAttribute(instance, "SegmentIndexAttributeName", 4);
}

const InputsCase kInputsCases[] = {
    NamedCase<InputsCase>("all three attributes",
                          [](InputsCase& c) {
                            c.set_attributes = AllThree;
                            c.written = true;
                            c.body = &Objects::body;
                            c.curve = &Objects::curve;
                            c.index = 4;
                            c.presence_tests = 3;
                          }),
    NamedCase<InputsCase>("no feature data",
                          [](InputsCase& c) {
                            // The attributes are set first and then lost with the feature data.
                            // The reading has to give up before its first presence test, hence the
                            // default count of 0.
                            c.set_attributes = [](Tag i, const Objects& o) {
                              AllThree(i, o);
                              standin::RemoveFeatureData(i);
                            };
                          }),
    NamedCase<InputsCase>("no index attribute",
                          [](InputsCase& c) {
                            // The body and segment are present, so a count of 1 shows that the
                            // reading stops at the missing index without asking for them.
                            c.set_attributes = [](Tag i, const Objects& o) {
                              standin::SetTagAttribute(i, "SelectedBodies", o.body);
                              standin::SetTagAttribute(i, "SegmentAttributeName", o.curve);
                            };
                            c.presence_tests = 1;
                          }),
    NamedCase<InputsCase>("index attribute of the tag kind",
                          [](InputsCase& c) {
                            c.set_attributes = [](Tag i, const Objects& o) {
                              AllThree(i, o);
                              // The name is there but the kind is wrong. The count of 1 shows that
                              // the presence test goes by kind as well as name, and that such an
                              // attribute counts as missing.
                              standin::SetTagAttribute(i, "SegmentIndexAttributeName", o.curve);
                            };
                            c.presence_tests = 1;
                          }),
    NamedCase<InputsCase>("body attribute of the integer kind",
                          [](InputsCase& c) {
                            c.set_attributes = [](Tag i, const Objects& o) {
                              AllThree(i, o);
                              // The index passes and the body fails, which makes two tests. The
                              // index must not be written even though it was found.
                              standin::SetIntegerAttribute(i, "SelectedBodies", 1);
                            };
                            c.presence_tests = 2;
                          }),
    NamedCase<InputsCase>("no segment attribute",
                          [](InputsCase& c) {
                            // The count equals that of a successful read, because it is the last
                            // test that fails. The untouched outputs prove that nothing is written
                            // until all three tests have passed.
                            c.set_attributes = [](Tag i, const Objects& o) {
                              standin::SetTagAttribute(i, "SelectedBodies", o.body);
                              standin::SetIntegerAttribute(i, "SegmentIndexAttributeName", 4);
                            };
                            c.presence_tests = 3;
                          }),
    NamedCase<InputsCase>("body attribute refers to a curve",
                          [](InputsCase& c) {
                            c.set_attributes = [](Tag i, const Objects& o) {
                              AllThree(i, o);
                              // The attribute has the right kind, so the presence test passes;
                              // only the object has the wrong type. The body is then written as
                              // null, while the curve and index are read as usual.
                              standin::SetTagAttribute(i, "SelectedBodies", o.curve);
                            };
                            c.written = true;
                            c.curve = &Objects::curve;
                            c.index = 4;
                            c.presence_tests = 3;
                          }),
    NamedCase<InputsCase>("segment attribute refers to a point",
                          [](InputsCase& c) {
                            c.set_attributes = [](Tag i, const Objects& o) {
                              AllThree(i, o);
                              standin::SetTagAttribute(i, "SegmentAttributeName", o.point);
                            };
                            c.written = true;
                            c.body = &Objects::body;
                            c.index = 4;
                            c.presence_tests = 3;
                          }),
    NamedCase<InputsCase>("tag attributes refer to no object",
                          [](InputsCase& c) {
                            c.set_attributes = [](Tag i, const Objects& o) {
                              AllThree(i, o);
                              // Tag 0 is still a value of the tag kind, so all three tests pass
                              // and both pointers are written as null. That differs from not being
                              // written, which would leave the markers.
                              standin::SetTagAttribute(i, "SelectedBodies", 0);
                              standin::SetTagAttribute(i, "SegmentAttributeName", 0);
                            };
                            c.written = true;
                            c.index = 4;
                            c.presence_tests = 3;
                          }),
    NamedCase<InputsCase>("negative index, unchanged",
                          [](InputsCase& c) {
                            c.set_attributes = [](Tag i, const Objects& o) {
                              AllThree(i, o);
                              standin::SetIntegerAttribute(i, "SegmentIndexAttributeName", -7);
                            };
                            c.written = true;
                            c.body = &Objects::body;
                            c.curve = &Objects::curve;
                            c.index = -7;
                            c.presence_tests = 3;
                          }),
};

class ReadFeatureInputsTest : public FeatureRecordTest, public ::testing::WithParamInterface<InputsCase> {};

TEST_P(ReadFeatureInputsTest, WritesAllThreeOrNone) {
  const InputsCase& c = GetParam();
  // The initialisers follow the field order of Objects: body, curve, point.
  const Objects objects{standin::AddBox({0, 0, 0}, {1, 1, 1}), standin::AddLine({0, 0, 0}, {1, 0, 0}),
                        standin::AddPoint({1, 2, 3})};
  const Tag instance = standin::AddCustomFeature(kGeneratorClass);
  c.set_attributes(instance, objects);

  TovanOpen::Body* body = kUnwrittenBody;
  TovanOpen::Curve* curve = kUnwrittenCurve;
  int index = kUnwrittenIndex;
  // The feature is reached through the event, so the read happens inside the update. The outputs
  // are captured by reference and checked after it.
  UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    // Drops the calls logged while the case was set up and the update began, so that they do not
    // add to the count of presence tests.
    standin::ClearCallLog();
    centerline::ReadFeatureInputs(event->GetCustomFeature(), &body, &curve, &index);
  });
  // Checked before the early return below, so it also covers the cases in which nothing is
  // written.
  EXPECT_EQ(standin::CountCalls("CustomFeatureData::HasCustomAttribute"), c.presence_tests);

  if (!c.written) {
    EXPECT_EQ(body, kUnwrittenBody);
    EXPECT_EQ(curve, kUnwrittenCurve);
    EXPECT_EQ(index, kUnwrittenIndex);
    return;
  }
  // Fatal on purpose: TagOf would dereference a marker, so the test has to stop here if an output
  // was not written.
  ASSERT_NE(body, kUnwrittenBody);
  ASSERT_NE(curve, kUnwrittenCurve);
  // The member pointer picks the tag from this run's objects. With `c.body` set to
  // `&Objects::body` the box's tag is expected, and with null the expected tag is 0.
  EXPECT_EQ(TagOf(body), c.body == nullptr ? 0 : objects.*c.body);
  EXPECT_EQ(TagOf(curve), c.curve == nullptr ? 0 : objects.*c.curve);
  EXPECT_EQ(index, c.index);
}

INSTANTIATE_TEST_SUITE_P(Attributes, ReadFeatureInputsTest, ::testing::ValuesIn(kInputsCases), NameOfCase());

// The all-or-none rule covers missing attributes, not exceptions: once the presence tests have
// passed, the outputs are stored one after another and an exception does not undo the earlier
// ones.
TEST_F(FeatureRecordTest, HostExceptionWhileReadingLeavesTheEarlierOutputsWritten) {
  const TubeModel model = AddTubeModel(StraightCenterline());
  TovanOpen::Body* body = nullptr;
  TovanOpen::Curve* curve = kUnwrittenCurve;
  // The first read of a tag value yields the body, so failing the second one strikes after the
  // body is stored and before the curve is.
  standin::FailAtCall("CustomTagAttribute::Value", 2);  // the segment attribute's object
  UpdateWithProbe(model.instances[0], [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    int index = kUnwrittenIndex;
    // The exception is caught within the probe, so the update goes on and the checks after it
    // still run.
    EXPECT_THROW(centerline::ReadFeatureInputs(event->GetCustomFeature(), &body, &curve, &index),
                 TovanOpen::TovanException);
  });
  EXPECT_EQ(TagOf(body), model.body);
  EXPECT_EQ(curve, kUnwrittenCurve);
}

// The two indices also hold for cases that throw: they then tell what had been stored before the
// exception.
struct LookupCase {
  const char* name;
  std::vector<std::string> names;  // the instance's construction features, in order
  int datum_plane;                 // index of the expected result in `names`, -1 for null
  int section_curve;
  bool throws;
};

// The names are taken in list order, and an unknown one ends the search. With "DatumPlaneFeature",
// "Extrude(3)", "SectionCurveFeature", index 0 is stored, index 1 throws and index 2 is not
// reached, so the section curve stays null. With a repeated section curve at 0 and 2, the second
// store replaces the first and 2 is expected.
const LookupCase kLookupCases[] = {
    {"no construction features", {}, -1, -1, false},
    {"both, datum plane first", {"DatumPlaneFeature", "SectionCurveFeature"}, 0, 1, false},
    {"both, section curve first", {"SectionCurveFeature", "DatumPlaneFeature"}, 1, 0, false},
    {"only a section curve", {"SectionCurveFeature"}, -1, 0, false},
    {"the later of two section curves wins",
     {"SectionCurveFeature", "DatumPlaneFeature", "SectionCurveFeature"},
     1,
     2,
     false},
    {"a name that differs in case", {"DatumPlaneFeature", "sectioncurvefeature"}, 0, -1, true},
    {"a trailing blank", {"DatumPlaneFeature ", "SectionCurveFeature"}, -1, -1, true},
    {"a shorter name", {"SectionCurveFeatur"}, -1, -1, true},
    {"an empty name", {""}, -1, -1, true},
    {"another generated name in the construction list", {"SketchFeature"}, -1, -1, true},
    {"an unknown name after a datum plane: the datum plane is already stored",
     {"DatumPlaneFeature", "Extrude(3)", "SectionCurveFeature"},
     0,
     -1,
     true},
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

class FindConstructionFeaturesTest : public FeatureRecordTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(FindConstructionFeaturesTest, RecognisesExactlyTheGeneratedNames) {
  const LookupCase& c = GetParam();
  const Tag instance = standin::AddCustomFeature(kGeneratorClass);
  std::vector<Tag> features;
  // One feature for each name, at the same position, so an index into `names` also selects the
  // expected tag in `features`.
  for (const std::string& name : c.names) features.push_back(standin::AddPlainFeature(name));
  standin::SetConstructionFeatures(instance, features);

  // Both start as null, so a feature that is absent and one that the search did not reach compare
  // alike, as tag 0.
  TovanOpen::Features::Feature* datum_plane = nullptr;
  TovanOpen::Features::Feature* section_curve = nullptr;
  bool threw = false;
  UpdateWithProbe(instance, [&](TovanOpen::Features::CustomFeaturePreUpdateEvent* event) {
    try {
      centerline::FindConstructionFeatures(event, &datum_plane, &section_curve);
    } catch (const std::runtime_error& error) {
      threw = true;
      EXPECT_STREQ(error.what(), "Unexpected construction feature found");
      // The handler also accepts types derived from std::runtime_error, so this makes sure that
      // the error is not the host's own exception.
      EXPECT_EQ(dynamic_cast<const TovanOpen::TovanException*>(&error), nullptr);
    }
  });

  EXPECT_EQ(threw, c.throws);
  // Checked whether or not the lookup threw, since a result stored before the exception must
  // remain.
  EXPECT_EQ(TagOf(datum_plane), c.datum_plane < 0 ? 0 : features[c.datum_plane]);
  EXPECT_EQ(TagOf(section_curve), c.section_curve < 0 ? 0 : features[c.section_curve]);
}

INSTANTIATE_TEST_SUITE_P(Names, FindConstructionFeaturesTest, ::testing::ValuesIn(kLookupCases), NameOfCase());

}  // namespace
}  // namespace centerline_test
