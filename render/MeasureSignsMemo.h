#pragma once
// While one lives, the start signs each measure shows inside a system are
// worked out once per measure and document: for laying out every page of
// a score whose cells, signs and column flags do not change meanwhile (as
// after a load), where each measure is otherwise asked about several times.
class ScoreDocument;

class MeasureSignsMemo
{
  public:
    explicit MeasureSignsMemo(ScoreDocument* document);
    ~MeasureSignsMemo();
    MeasureSignsMemo(const MeasureSignsMemo&) = delete;
    MeasureSignsMemo& operator=(const MeasureSignsMemo&) = delete;

  private:
    bool owns_ = false;
};
