! Tarnwick from Fortran: both entries declared with bind(C), so that any
! Fortran 2003 compiler calls the C library directly, with no wrapper.
! Copy this module, then:
!
!   use, intrinsic :: iso_c_binding, only: c_int, c_double
!   use tarnwick, only: cdf, subr
!   real(c_double) :: p(2) = [0.5_c_double, 0.25_c_double]
!   real(c_double) :: w(2) = [1.0_c_double, 2.0_c_double], out
!   call cdf(2_c_int, 2.5_c_double, p, w, out)   ! out = 0.875
!   out = subr(2_c_int, 2.5_c_double, p, w)      ! the same bits
!
! and link with -lTarnwick (in CMake, target_link_libraries(app PRIVATE
! Tarnwick::Tarnwick)). Both read n elements of p and w: the arrays are
! assumed-size, so no compiler can check that they hold that many.
module tarnwick
   use, intrinsic :: iso_c_binding, only: c_int, c_double
   implicit none
   private
   public :: cdf, subr

   interface
      ! void cdf(const int *n, const double *x, const double *p,
      !          const double *w, double *out):
      ! every argument by reference, as Fortran passes them anyway.
      subroutine cdf(n, x, p, w, out) bind(C, name="cdf")
         import :: c_int, c_double
         integer(c_int), intent(in) :: n
         real(c_double), intent(in) :: x
         real(c_double), intent(in) :: p(*), w(*)
         real(c_double), intent(out) :: out
      end subroutine cdf

      ! double subr(int n, double x, const double *p, const double *w):
      ! without value on n and x, subr would read two addresses as a count
      ! and a threshold.
      function subr(n, x, p, w) bind(C, name="subr") result(probability)
         import :: c_int, c_double
         integer(c_int), value, intent(in) :: n
         real(c_double), value, intent(in) :: x
         real(c_double), intent(in) :: p(*), w(*)
         real(c_double) :: probability
      end function subr
   end interface
end module tarnwick
