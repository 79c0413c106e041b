#pragma once
// A repeat ending: a bracket over one or more measures with the passes of
// the repeat on which they are played.
#include "model/ObjectTypes.h"
#include "signs/BracketTextObject.h"

#include <cstdint>
#include <new>

class RepeatEndingObject : public BracketTextObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::RepeatEnding;
    static constexpr int kPasses = 4;
    static constexpr int kMostMeasures = 127;
    static constexpr int kLargestPass = 255;
    // The record's block after the bracket, from version 13 on.
    static constexpr int kTrailerBytes = 8;
    static constexpr int kTrailerVersion = 13;
    // The label's first characters that hold pass numbers.
    static constexpr int kPassTextLength = 31;

    RepeatEndingObject() : BracketTextObject(ObjectType::RepeatEnding) {}
    static RepeatEndingObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) RepeatEndingObject() : nullptr;
    }

    int Assign(ScoreObject* other) override;
    // The repeats are analysed again.
    void Delete(ScoreView* view, ScoreObject** reference, int keepParts) override;
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue ownerKind,
                        ObjectValue voice) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // "1" is shown as "1.".
    const char* DisplayText(ScoreView* view) override;
    bool SameAs(const BracketTextObject& other) const override;
    // The last measure played under the ending when it hangs in measure
    // m: at least m, at most the last of the score's count measures.
    int LastMeasure(int m, int count) const;

    // Measures covered (1..127; 0 in old files: its own measure), the
    // passes A to D it is played on (0 none), two further bytes.
    std::uint16_t measureCount = 0;
    std::uint8_t passes[kPasses] = {};
    std::uint8_t extra[2] = {};

  protected:
    int ReadTrailer(ScoreStream* in) override;
    int WriteTrailer(ScoreStream* out) override;
    void MoveBracketHandle(SelectionGrip* head, SelectionGrip* dragged,
                           const win::POINT* delta) override;
};

// The passes from the label: a digit glyph, or up to four numbers in the
// text's first characters (a number above 255 gives 0).
void ParseRepeatPasses(RepeatEndingObject* ending);
// The same for a text.
void ParseRepeatPassText(const char* text, std::uint8_t passes[RepeatEndingObject::kPasses]);
// A label shorter than three characters, starting with a printing
// character and without a point, gains one.
void AppendRepeatPoint(char* text, std::size_t size);
