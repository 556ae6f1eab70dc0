// Reads the file of C results that expected_results writes.
using System;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace Velmora.OcrCore.Tests
{
    internal sealed class Case
    {
        internal const int Detection = 1;
        internal const int Enlargement = 2;
        internal const int Analysis = 3;
        private const int Layout = 4;

        internal int Kind;
        internal string Name;
        internal int Rows, Cols, BytesPerPixel;
        internal byte[] Pixels;
        internal int Mode;
        internal int NewCols, NewRows;
        internal bool White;
        internal int Status;
        internal Defect[] Defects;
        internal byte[] Canvas;
        internal Settings Settings;  // null: the library's defaults
        internal Scores Scores;

        internal static List<Case> ReadAll(string path)
        {
            Dictionary<string, long> layout;
            return ReadAll(path, out layout);
        }

        // layout: the C sizes and offsets ("VelmoraScores", "VelmoraScores.dark_pixels") and
        // the default settings ("default.dark_block"; the float as its bits).
        internal static List<Case> ReadAll(string path, out Dictionary<string, long> layout)
        {
            var cases = new List<Case>();
            layout = new Dictionary<string, long>();
            using (var reader = new BinaryReader(File.OpenRead(path)))
            {
                while (reader.BaseStream.Position < reader.BaseStream.Length)
                {
                    var c = new Case();
                    c.Kind = reader.ReadInt32();
                    if (c.Kind == Layout)
                    {
                        for (int n = reader.ReadInt32(); n > 0; --n)
                        {
                            string name = Encoding.UTF8.GetString(Bytes(reader));
                            layout[name] = reader.ReadInt64();
                        }
                        continue;
                    }
                    c.Name = Encoding.UTF8.GetString(Bytes(reader));
                    c.Rows = reader.ReadInt32();
                    c.Cols = reader.ReadInt32();
                    c.BytesPerPixel = reader.ReadInt32();
                    c.Pixels = Bytes(reader);
                    if (c.Kind == Detection)
                    {
                        c.Mode = reader.ReadInt32();
                        c.Status = reader.ReadInt32();
                        c.Defects = Records(reader);
                    }
                    else if (c.Kind == Analysis)
                    {
                        c.Mode = reader.ReadInt32();
                        if (reader.ReadInt32() != 0)
                        {
                            // Unchecked: the cases include settings the library refuses.
                            float blur = Float(reader.ReadInt32());
                            int impulseLow = reader.ReadInt32(), impulseHigh = reader.ReadInt32();
                            int darkThreshold = reader.ReadInt32(), darkBlock = reader.ReadInt32();
                            int brightThreshold = reader.ReadInt32(), brightBlock = reader.ReadInt32();
                            c.Settings = Settings.Unchecked(blur, impulseLow, impulseHigh, darkThreshold,
                                                            darkBlock, brightThreshold, brightBlock);
                        }
                        c.Status = reader.ReadInt32();
                        c.Defects = Records(reader);
                        c.Scores = new Scores(Float(reader.ReadInt32()), reader.ReadInt32(),
                                              reader.ReadInt32(), reader.ReadInt32(),
                                              reader.ReadInt64(), reader.ReadInt64());
                    }
                    else if (c.Kind == Enlargement)
                    {
                        c.NewCols = reader.ReadInt32();
                        c.NewRows = reader.ReadInt32();
                        c.White = reader.ReadInt32() != 0;
                        c.Status = reader.ReadInt32();
                        c.Canvas = Bytes(reader);
                    }
                    else
                    {
                        throw new InvalidDataException(path + ": unknown case kind " + c.Kind);
                    }
                    cases.Add(c);
                }
            }
            return cases;
        }

        public override string ToString()
        {
            return Name + " (" + Rows + " rows x " + Cols + " cols x " + BytesPerPixel + ")";
        }

        internal static float Float(int bits)
        {
            return BitConverter.ToSingle(BitConverter.GetBytes(bits), 0);
        }

        internal static int Bits(float value)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(value), 0);
        }

        private static byte[] Bytes(BinaryReader reader)
        {
            int length = reader.ReadInt32();
            byte[] bytes = reader.ReadBytes(length);
            if (bytes.Length != length) throw new EndOfStreamException();
            return bytes;
        }

        private static Defect[] Records(BinaryReader reader)
        {
            var defects = new Defect[reader.ReadInt32()];
            for (int i = 0; i < defects.Length; ++i)
            {
                int x = reader.ReadInt32(), y = reader.ReadInt32(), width = reader.ReadInt32();
                int height = reader.ReadInt32(), kind = reader.ReadInt32();
                defects[i] = new Defect((DefectKind)kind, x, y, width, height);
            }
            return defects;
        }
    }
}
