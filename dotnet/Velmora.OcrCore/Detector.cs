// The binding's entry points: argument checks the library cannot make (it never sees a buffer's
// length), the call with the pixels pinned in place, and every returned block copied out and
// released before the method returns.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Runtime.InteropServices;

namespace Velmora.OcrCore
{
    public static class Detector
    {
        // Any mode above 100 runs all four detectors; 1 to 4 run one (the DefectKind codes).
        public const int ModeAll = 101;

        // Runs the detectors that mode selects on the rows x cols image in pixels (bytesPerPixel
        // bytes per pixel, rows first: 1 gray, 3 or more R, G, B first; extra bytes are ignored),
        // with the given thresholds or the defaults.
        public static IReadOnlyList<Defect> DetectDefects(ReadOnlySpan<byte> pixels, int rows,
                                                          int cols, int bytesPerPixel,
                                                          int mode = ModeAll,
                                                          Settings settings = null)
        {
            if (settings != null) return Run(pixels, rows, cols, bytesPerPixel, mode, settings, false).Defects;
            return Detect(pixels, rows, cols, bytesPerPixel, mode);
        }

        // DetectDefects, and the measurements of the same pass.
        public static Analysis Analyze(ReadOnlySpan<byte> pixels, int rows, int cols,
                                       int bytesPerPixel, int mode = ModeAll,
                                       Settings settings = null)
        {
            return Run(pixels, rows, cols, bytesPerPixel, mode, settings, true);
        }

        private static unsafe IReadOnlyList<Defect> Detect(ReadOnlySpan<byte> pixels, int rows,
                                                           int cols, int bytesPerPixel, int mode)
        {
            CheckImage(pixels.Length, rows, cols, bytesPerPixel);
            IntPtr records = IntPtr.Zero;
            try
            {
                int status;
                int count;
                fixed (byte* data = &MemoryMarshal.GetReference(pixels))
                {
                    status = NativeMethods.TryDetectDefects(mode, data, rows, cols, bytesPerPixel,
                                                            out records, out count);
                }
                if (status != NativeMethods.StatusOk)
                {
                    records = IntPtr.Zero;  // not written on failure
                    throw StatusException(status, DetectContext(rows, cols, bytesPerPixel, mode, null));
                }
                return CopyRecords(records, count);
            }
            catch (DllNotFoundException e)
            {
                throw LibraryNotFound(e);
            }
            finally
            {
                if (records != IntPtr.Zero) NativeMethods.ReleaseBlock(records);
            }
        }

        private static unsafe Analysis Run(ReadOnlySpan<byte> pixels, int rows, int cols,
                                           int bytesPerPixel, int mode, Settings settings,
                                           bool wantScores)
        {
            CheckImage(pixels.Length, rows, cols, bytesPerPixel);
            NativeSettings native = settings != null ? settings.ToNative() : default(NativeSettings);
            var scores = new NativeScores { Size = (uint)Marshal.SizeOf(typeof(NativeScores)) };
            IntPtr records = IntPtr.Zero;
            try
            {
                int status;
                int count;
                fixed (byte* data = &MemoryMarshal.GetReference(pixels))
                {
                    status = NativeMethods.TryAnalyze(mode, data, rows, cols, bytesPerPixel,
                                                      settings != null ? &native : null,
                                                      out records, out count,
                                                      wantScores ? &scores : null);
                }
                if (status != NativeMethods.StatusOk)
                {
                    records = IntPtr.Zero;  // not written on failure
                    string context = DetectContext(rows, cols, bytesPerPixel, mode, settings);
                    if (status == NativeMethods.StatusInvalidArgument && settings != null)
                    {
                        Exception named = RefusedSetting(&native, context);
                        if (named != null) throw named;
                    }
                    throw StatusException(status, context);
                }
                return new Analysis(CopyRecords(records, count),
                                    new Scores(scores.BlurVariance, scores.ImpulseCount,
                                               scores.DarkBlocks, scores.BrightBlocks,
                                               scores.DarkPixels, scores.BrightPixels));
            }
            catch (DllNotFoundException e)
            {
                throw LibraryNotFound(e);
            }
            catch (EntryPointNotFoundException e)
            {
                throw new EntryPointNotFoundException(
                    "Velmora.OcrCore: the loaded velmora_ocr_core has no try_analyze; settings and " +
                        "scores need a library that has it",
                    e);
            }
            finally
            {
                if (records != IntPtr.Zero) NativeMethods.ReleaseBlock(records);
            }
        }

        // Measures the rows x cols image in pixels (the layout of DetectDefects) and judges
        // whether it is ready for recognition, with the given thresholds or the library's
        // defaults: the verdict, the reasons with the library's advice, the measures and the
        // located findings.
        public static unsafe Assessment Assess(ReadOnlySpan<byte> pixels, int rows, int cols,
                                               int bytesPerPixel, AssessSettings settings = null)
        {
            CheckImage(pixels.Length, rows, cols, bytesPerPixel);
            NativeAssessSettings native = settings != null ? settings.ToNative() : default(NativeAssessSettings);
            var result = new NativeAssessment { Size = (uint)Marshal.SizeOf(typeof(NativeAssessment)) };
            IntPtr findings = IntPtr.Zero;
            try
            {
                int status;
                int count;
                fixed (byte* data = &MemoryMarshal.GetReference(pixels))
                {
                    status = NativeMethods.TryAssess(data, rows, cols, bytesPerPixel,
                                                     settings != null ? &native : null, &result,
                                                     out findings, out count);
                }
                if (status != NativeMethods.StatusOk)
                {
                    findings = IntPtr.Zero;  // not written on failure
                    throw StatusException(status, "cannot assess an image of " + rows + " rows x " +
                                                      cols + " cols at " + bytesPerPixel +
                                                      " bytes per pixel" +
                                                      (settings == null ? "" : " with settings " + settings));
                }
                var reasons = new List<Reason>();
                var keys = new List<string>();
                var advice = new List<string>();
                for (int code = 0; code < 32; ++code)
                {
                    if ((result.Reasons >> code & 1u) == 0) continue;
                    reasons.Add((Reason)code);
                    string key = Marshal.PtrToStringAnsi(NativeMethods.ReasonKey(code));
                    keys.Add(key ?? "reason_" + code);
                    advice.Add(Advice(code, &result, settings != null ? &native : null) ?? keys[keys.Count - 1]);
                }
                return new Assessment(result.Ready != 0, result.Score, reasons.AsReadOnly(),
                                      keys.AsReadOnly(), advice.AsReadOnly(), new Measures(result),
                                      CopyRecords(findings, count));
            }
            catch (DllNotFoundException e)
            {
                throw LibraryNotFound(e);
            }
            catch (EntryPointNotFoundException e)
            {
                throw new EntryPointNotFoundException(
                    "Velmora.OcrCore: the loaded velmora_ocr_core has no try_assess; Assess needs a " +
                        "library that has it",
                    e);
            }
            finally
            {
                if (findings != IntPtr.Zero) NativeMethods.ReleaseBlock(findings);
            }
        }

        // The library's sentence for a reason (UTF-8), or null when it has none.
        private static unsafe string Advice(int code, NativeAssessment* assessment,
                                            NativeAssessSettings* settings)
        {
            int length = NativeMethods.ReasonAdvice(code, assessment, settings, null, 0);
            if (length < 0) return null;
            var text = new byte[length + 1];
            fixed (byte* at = text)
            {
                NativeMethods.ReasonAdvice(code, assessment, settings, at, text.Length);
            }
            return System.Text.Encoding.UTF8.GetString(text, 0, length);
        }

        // Returns the cols x rows image in pixels on a canvas of newCols x newRows (columns come
        // first here), the image at the top left and the added pixels white or black: exactly
        // newRows * newCols * bytesPerPixel bytes. The library leaves bytes 3 and on of a pixel
        // 0; here they are copied from the input for kept pixels and are 255 for added ones.
        public static unsafe byte[] Extend(ReadOnlySpan<byte> pixels, int cols, int rows, int newCols,
                                           int newRows, int bytesPerPixel, bool white)
        {
            CheckImage(pixels.Length, rows, cols, bytesPerPixel);
            if (newCols < cols)
            {
                throw new ArgumentOutOfRangeException(
                    "newCols", newCols,
                    "the new width must be at least the image's " + cols + " columns");
            }
            if (newRows < rows)
            {
                throw new ArgumentOutOfRangeException(
                    "newRows", newRows, "the new height must be at least the image's " + rows +
                    " rows");
            }
            IntPtr block = IntPtr.Zero;
            try
            {
                int status;
                fixed (byte* data = &MemoryMarshal.GetReference(pixels))
                {
                    status = NativeMethods.TryExtend(data, cols, rows, newCols, newRows,
                                                     bytesPerPixel, (byte)(white ? 1 : 0),
                                                     out block);
                }
                if (status != NativeMethods.StatusOk)
                {
                    block = IntPtr.Zero;  // not written on failure
                    throw StatusException(status, "cannot extend an image of " + cols +
                                                      " cols x " + rows + " rows to " + newCols +
                                                      " cols x " + newRows + " rows");
                }
                if (block == IntPtr.Zero)
                {
                    throw new VelmoraException(VelmoraException.InternalError,
                                               "velmora_ocr_core: try_extend returned no block");
                }
                return CopyCanvas(pixels, block, cols, rows, newCols, newRows, bytesPerPixel);
            }
            catch (DllNotFoundException e)
            {
                throw LibraryNotFound(e);
            }
            finally
            {
                if (block != IntPtr.Zero) NativeMethods.ReleaseBlock(block);
            }
        }

        private static void CheckImage(int length, int rows, int cols, int bytesPerPixel)
        {
            if (rows < 0) throw new ArgumentOutOfRangeException("rows", rows, "must not be negative");
            if (cols < 0) throw new ArgumentOutOfRangeException("cols", cols, "must not be negative");
            if (bytesPerPixel != 1 && bytesPerPixel < 3)
            {
                throw new ArgumentOutOfRangeException("bytesPerPixel", bytesPerPixel,
                                                      "must be 1 (gray) or at least 3 (R, G, B first)");
            }
            long needed = (long)rows * cols * bytesPerPixel;
            if (length < needed)
            {
                throw new ArgumentException("holds " + length + " bytes, but an image of " + rows +
                                                " rows x " + cols + " cols at " + bytesPerPixel +
                                                " bytes per pixel needs " + needed,
                                            "pixels");
            }
        }

        private static string DetectContext(int rows, int cols, int bytesPerPixel, int mode,
                                            Settings settings)
        {
            return "cannot check an image of " + rows + " rows x " + cols + " cols at " +
                   bytesPerPixel + " bytes per pixel (mode " + mode + ")" +
                   (settings == null ? "" : " with settings " + settings);
        }

        private static unsafe IReadOnlyList<Defect> CopyRecords(IntPtr records, int count)
        {
            if (count < 0 || (count > 0 && records == IntPtr.Zero))
            {
                throw new VelmoraException(VelmoraException.InternalError,
                                           "velmora_ocr_core: the library returned " + count +
                                               " records in " +
                                               (records == IntPtr.Zero ? "no block" : "a block"));
            }
            var defects = new Defect[count];
            var record = (NativeRecord*)records;
            for (int i = 0; i < count; ++i, ++record)
            {
                defects[i] = new Defect((DefectKind)record->Kind, record->X, record->Y,
                                        record->Width, record->Height);
            }
            return new ReadOnlyCollection<Defect>(defects);
        }

        private static unsafe byte[] CopyCanvas(ReadOnlySpan<byte> pixels, IntPtr block, int cols,
                                                int rows, int newCols, int newRows,
                                                int bytesPerPixel)
        {
            // Gray pixels are the block's first bytes; otherwise the block has the result's size.
            var result = new byte[(long)newRows * newCols * bytesPerPixel];
            new ReadOnlySpan<byte>((void*)block, result.Length).CopyTo(result);
            if (bytesPerPixel <= 3) return result;
            int extra = bytesPerPixel - 3;
            int at = 3;
            for (int r = 0; r < newRows; ++r)
            {
                for (int c = 0; c < newCols; ++c, at += bytesPerPixel)
                {
                    Span<byte> tail = new Span<byte>(result, at, extra);
                    if (r < rows && c < cols)
                    {
                        pixels.Slice(((r * cols) + c) * bytesPerPixel + 3, extra).CopyTo(tail);
                    }
                    else
                    {
                        tail.Fill(255);
                    }
                }
            }
            return result;
        }

        // The field the library refuses in the settings, as a VelmoraException naming it and the
        // values it takes; null when it refuses none (the image was refused) or the library is
        // older than velmora_check_settings.
        private static unsafe Exception RefusedSetting(NativeSettings* native, string context)
        {
            IntPtr name;
            IntPtr accepted;
            try
            {
                if (NativeMethods.CheckSettings(native, out name, out accepted) == 0) return null;
            }
            catch (EntryPointNotFoundException)
            {
                return null;
            }
            string field = Marshal.PtrToStringAnsi(name) ?? "";
            string message = "velmora_ocr_core: " + context + ": invalid argument: settings." + field +
                             " must be " + (Marshal.PtrToStringAnsi(accepted) ?? "") + " (status " +
                             NativeMethods.StatusInvalidArgument + ")";
            return new VelmoraException(NativeMethods.StatusInvalidArgument, message, field);
        }

        private static Exception StatusException(int status, string context)
        {
            string text = Marshal.PtrToStringAnsi(NativeMethods.StatusMessage(status)) ?? "";
            string message = "velmora_ocr_core: " + context + ": " + text;
            if (status == NativeMethods.StatusOutOfMemory) return new OutOfMemoryException(message);
            return new VelmoraException(status, message + " (status " + status + ")");
        }

        internal static DllNotFoundException LibraryNotFound(DllNotFoundException e)
        {
            string file;
            string where;
            switch (Environment.OSVersion.Platform)
            {
                case PlatformID.Win32NT:
                    file = "velmora_ocr_core.dll";
                    where = "beside the application or on PATH";
                    break;
                case PlatformID.MacOSX:
                    file = "libvelmora_ocr_core.dylib";
                    where = "beside the application or on DYLD_LIBRARY_PATH";
                    break;
                default:
                    file = "libvelmora_ocr_core.so";
                    where = "beside the application, on LD_LIBRARY_PATH or in a system library folder";
                    break;
            }
            return new DllNotFoundException(
                "Velmora.OcrCore: cannot load the native library " + file + " (looked for " +
                    NativeMethods.Library + "; put " + file + " " + where + ")",
                e);
        }
    }
}
