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

        internal static List<Case> ReadAll(string path)
        {
            var cases = new List<Case>();
            using (var reader = new BinaryReader(File.OpenRead(path)))
            {
                while (reader.BaseStream.Position < reader.BaseStream.Length)
                {
                    var c = new Case();
                    c.Kind = reader.ReadInt32();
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
