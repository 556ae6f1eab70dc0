// One defect: its kind and a rectangle of the image.
using System;

namespace Velmora.OcrCore
{
    // X and Y are the left column and top row; Width and Height are right - left and
    // bottom - top of the inclusive rectangle (one less than the pixel extent).
    public readonly struct Defect : IEquatable<Defect>
    {
        public Defect(DefectKind kind, int x, int y, int width, int height)
        {
            Kind = kind;
            X = x;
            Y = y;
            Width = width;
            Height = height;
        }

        public DefectKind Kind { get; }
        public int X { get; }
        public int Y { get; }
        public int Width { get; }
        public int Height { get; }

        public bool Equals(Defect other)
        {
            return Kind == other.Kind && X == other.X && Y == other.Y && Width == other.Width &&
                   Height == other.Height;
        }

        public override bool Equals(object obj)
        {
            return obj is Defect other && Equals(other);
        }

        public override int GetHashCode()
        {
            unchecked
            {
                int hash = (int)Kind;
                hash = hash * 31 + X;
                hash = hash * 31 + Y;
                hash = hash * 31 + Width;
                return hash * 31 + Height;
            }
        }

        public static bool operator ==(Defect a, Defect b) { return a.Equals(b); }
        public static bool operator !=(Defect a, Defect b) { return !a.Equals(b); }

        public override string ToString()
        {
            return Kind + " x=" + X + " y=" + Y + " width=" + Width + " height=" + Height;
        }
    }
}
