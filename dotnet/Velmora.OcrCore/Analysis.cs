// The records and the measurements of one detection pass.
using System.Collections.Generic;

namespace Velmora.OcrCore
{
    public sealed class Analysis
    {
        public Analysis(IReadOnlyList<Defect> defects, Scores scores)
        {
            Defects = defects;
            Scores = scores;
        }

        public IReadOnlyList<Defect> Defects { get; }
        public Scores Scores { get; }
    }
}
