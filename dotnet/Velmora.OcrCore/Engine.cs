// The engine presets of the verdict, with the codes of the C interface's VELMORA_ENGINE_*
// constants: the kind of recognition engine that will read the pages, whose predicted character
// accuracy Assessment.Score is. EngineKeys gives their keys ("tesseract", "deep"), the same in
// every front end.
using System;
using System.Runtime.InteropServices;

namespace Velmora.OcrCore
{
    public enum Engine
    {
        // A classic engine of the Tesseract class: the default.
        Tesseract = 0,
        // A deep engine of the PP-OCR class.
        Deep = 1,
    }

    public static class EngineKeys
    {
        // The library's key of a preset (velmora_engine_key); null for a code it does not have.
        public static string Of(Engine engine)
        {
            try
            {
                return Marshal.PtrToStringAnsi(NativeMethods.EngineKey((int)engine));
            }
            catch (DllNotFoundException e)
            {
                throw Detector.LibraryNotFound(e);
            }
        }

        // The preset of a key; ArgumentException naming the keys for another.
        public static Engine Parse(string key)
        {
            var keys = new System.Collections.Generic.List<string>();
            for (int code = 0;; ++code)
            {
                string known = Of((Engine)code);
                if (known == null) break;
                if (known == key) return (Engine)code;
                keys.Add(known);
            }
            throw new ArgumentException("engine must be one of " + string.Join(", ", keys) + ", not " +
                                            (key ?? "null"),
                                        "key");
        }
    }
}
