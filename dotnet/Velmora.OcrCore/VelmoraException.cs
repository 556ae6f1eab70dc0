// A status of the library other than success and exhausted memory.
using System;

namespace Velmora.OcrCore
{
    public sealed class VelmoraException : Exception
    {
        public const int InvalidArgument = 1;
        public const int InternalError = 3;

        public VelmoraException(int status, string message) : this(status, message, null)
        {
        }

        public VelmoraException(int status, string message, string field) : base(message)
        {
            Status = status;
            Field = field;
        }

        // The VELMORA_STATUS_* code: 1 a refused argument, 3 an internal error, another value
        // a status this binding does not know.
        public int Status { get; }

        // For settings the library refused: the field's name as the C header spells it
        // ("dark_block", the property DarkBlock); null otherwise.
        public string Field { get; }
    }
}
